/*
 * Checks how an HTTP response becomes a JSON object or a readable failure, and how success is then
 * judged. The decoding table feeds status, content type and body through outcomeOf(), which folds
 * a value and both kinds of failure into one comparable text. Further tables cover the plain-text
 * excerpt used in failure messages, the success rule and the message or fallback thrown when a
 * call did not succeed. One case compares decoding on a worker with decoding within the call. Many
 * rows sit on both sides of a limit, so changing a limit means changing the pair.
 */
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"

#include <QTest>

// What decodeApiPayload made of a response: "object: <json>", "program: <display text>"
// or "platform: <display text>".
static QString outcomeOf(const HttpResponse &response) {
    // Just Failure is turned into text; any other exception escapes and makes Qt Test report the
    // case as failed.
    try {
        return QStringLiteral("object: ") +
               QString::fromStdString(decodeApiPayload(response).dump());
    } catch (const Failure &failure) {
        return (failure.isProgramFailure() ? QStringLiteral("program: ")
                                           : QStringLiteral("platform: ")) +
               failure.displayText();
    }
}

class ApiPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesOrExplains_data();
    void decodesOrExplains();
    void plainTechnicalResponse_data();
    void plainTechnicalResponse();
    void largeAnswersAreDecodedOnAWorker();
    void successRule_data();
    void successRule();
    void requireApiSuccessUsesMessageOrFallback_data();
    void requireApiSuccessUsesMessageOrFallback();
};

void ApiPayloadTest::decodesOrExplains_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType"); // null: no header at all
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");

    // C3 A9 is the UTF-8 form of one accented letter. Read as ISO-8859-1 it is two characters, so
    // the rows using this body show which charset was applied.
    const QByteArray utf8Name = "{\"name\":\"Jos\xC3\xA9\"}";
    const QString technical = QStringLiteral("program: Exception: A API retornou uma mensagem "
                                             "tecnica em vez de JSON: ");
    const QString notUtf8 = QStringLiteral("platform: A resposta da API (HTTP 200) nao pode ser "
                                           "lida como UTF-8: contem bytes invalidos nessa "
                                           "codificacao.");
    const QString redirect = QStringLiteral("program: Exception: A API redirecionou a "
                                            "requisicao. Verifique se a rota publica do trasvik "
                                            "foi publicada.");

    // Tags and line breaks collapse into single blanks and the ends are trimmed, which leaves just
    // the heading because the title is empty.
    QTest::newRow("502 HTML page")
        << 502 << QByteArray("text/html")
        << QByteArray("<html>\r\n<head><title></title></head>\r\n<body>\r\n<center><h1>502 Bad "
                      "Gateway</h1></center>\r\n</body>\r\n</html>\r\n")
        << technical + "502 Bad Gateway";
    QTest::newRow("empty JSON body")
        << 200 << QByteArray("application/json") << QByteArray()
        << QStringLiteral("program: Exception: A API retornou uma resposta invalida. HTTP 200, "
                          "application/json. Corpo vazio ou JSON invalido.");
    // A body of blanks and line breaks counts as empty, and a missing header is spelled out in the
    // message.
    QTest::newRow("empty body without content type")
        << 200 << QByteArray() << QByteArray(" \r\n")
        << QStringLiteral("program: Exception: A API retornou uma resposta invalida. HTTP 200, "
                          "sem content-type. Corpo vazio ou JSON invalido.");
    QTest::newRow("302 with HTML")
        << 302 << QByteArray("text/html") << QByteArray("<a href=\"/login\">Found</a>") << redirect;
    // E9 alone is invalid UTF-8, but the redirect explanation takes precedence over the encoding
    // failure.
    QTest::newRow("302 with bytes invalid in its charset")
        << 302 << QByteArray("application/json") << QByteArray("\xE9") << redirect;
    // A JSON object is decoded even on a redirect status; the redirect message is for bodies that
    // give no object.
    QTest::newRow("302 with JSON object")
        << 302 << QByteArray("application/json") << QByteArray("{\"ok\":true}")
        << QStringLiteral("object: {\"ok\":true}");
    // The status does not stop the decoding, which leaves the verdict to the success rule. Keys
    // keep their order and 1.0 does not turn into 1.
    QTest::newRow("500 with JSON object, keys in received order")
        << 500 << QByteArray("application/json")
        << QByteArray("{\"ok\": false, \"message\": \"Falhou\", \"detail\": 1.0}")
        << QStringLiteral("object: {\"ok\":false,\"message\":\"Falhou\",\"detail\":1.0}");
    // The excerpt of the body goes through the same tag removal as an HTML page, so the b tags
    // inside the JSON text become blanks.
    QTest::newRow("JSON array")
        << 200 << QByteArray("application/json; charset=utf-8")
        << QByteArray("[1, \"<b>dois</b>\"]")
        << QStringLiteral("program: Exception: A API retornou JSON, mas nao no formato esperado. "
                          "HTTP 200, application/json; charset=utf-8. Tipo: lista. Corpo: [1, \" "
                          "dois \"]");
    // Two quotation marks are valid JSON, so this is reported as the wrong type and not as an
    // empty body.
    QTest::newRow("JSON empty text")
        << 200 << QByteArray("application/json") << QByteArray("\"\"")
        << QStringLiteral("program: Exception: A API retornou JSON, mas nao no formato esperado. "
                          "HTTP 200, application/json. Tipo: texto. Corpo: \"\"");
    QTest::newRow("JSON without charset is UTF-8")
        << 200 << QByteArray("application/json") << utf8Name
        << QString::fromUtf8("object: {\"name\":\"Jos\xC3\xA9\"}");
    // The bytes C3 and A9 become two characters here, and each takes two bytes when written as
    // UTF-8 again: C3 83 and C2 A9.
    QTest::newRow("text without charset is ISO-8859-1")
        << 200 << QByteArray("text/plain") << utf8Name
        << QString::fromUtf8("object: {\"name\":\"Jos\xC3\x83\xC2\xA9\"}");
    QTest::newRow("unknown charset is ISO-8859-1")
        << 200 << QByteArray("application/json; charset=windows-1252") << utf8Name
        << QString::fromUtf8("object: {\"name\":\"Jos\xC3\x83\xC2\xA9\"}");
    QTest::newRow("charset alias, quoted, any case")
        << 200 << QByteArray("application/json;charset=\"ISO_8859-1\"")
        << QByteArray("{\"name\":\"Jos\xE9\"}")
        << QString::fromUtf8("object: {\"name\":\"Jos\xC3\xA9\"}");
    QTest::newRow("utf8 alias") << 200 << QByteArray("text/plain; charset=UTF8") << utf8Name
                                << QString::fromUtf8("object: {\"name\":\"Jos\xC3\xA9\"}");
    QTest::newRow("500-character text") << 200 << QByteArray("text/plain") << QByteArray(500, 'x')
                                        << technical + QString(240, QLatin1Char('x')) + "...";
    QTest::newRow("latin-1 byte labelled UTF-8")
        << 200 << QByteArray("application/json") << QByteArray("{\"name\":\"Jos\xE9\"}") << notUtf8;
    // C3 announces a second byte that does not come. An incomplete sequence at the end must count
    // as invalid, not be dropped.
    QTest::newRow("UTF-8 sequence cut at the end")
        << 200 << QByteArray("application/json") << QByteArray("Erro \xC3") << notUtf8;
    QTest::newRow("byte above 127 in US-ASCII")
        << 200 << QByteArray("text/html; charset=us-ascii") << QByteArray("<p>Erro \xC3\xA9</p>")
        << QStringLiteral("platform: A resposta da API (HTTP 200) nao pode ser lida como "
                          "US-ASCII: contem bytes invalidos nessa codificacao.");
    // Nesting beyond what any answer needs is refused as JSON instead of exhausting the stack.
    const auto nested = [](int depth) {
        return "{\"message\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    };
    // The depth counts the arrays inside the outer object: 256 of them pass and 257 do not.
    QTest::newRow("JSON nested 200 deep") << 200 << QByteArray("application/json") << nested(200)
                                          << "object: " + QString::fromLatin1(nested(200));
    QTest::newRow("JSON nested 256 deep") << 200 << QByteArray("application/json") << nested(256)
                                          << "object: " + QString::fromLatin1(nested(256));
    // A refused nesting is shown as technical text. The opening with the message key takes 11
    // characters, so 229 brackets fill the excerpt of 240.
    QTest::newRow("JSON nested 257 deep")
        << 200 << QByteArray("application/json") << nested(257)
        << technical + "{\"message\":" + QString(229, QLatin1Char('[')) + "...";
    QTest::newRow("JSON nested 100000 deep")
        << 200 << QByteArray("application/json") << nested(100000)
        << technical + "{\"message\":" + QString(229, QLatin1Char('[')) + "...";
    // What a tree would cost is bounded, not only the bytes: "0," costs a value tens of bytes.
    const auto zeros = [](int count) {
        QByteArray body = "{\"v\":[0";
        // The text needs 2 * count + 7 bytes, so the reserved size covers it without growing in
        // the loop.
        body.reserve(2 * count + 16);
        for (int i = 1; i < count; ++i)
            body += ",0";
        return body + "]}";
    };
    // The object, key and array around the zeros count as three: 999997 zeros reach the limit of
    // 1000000 exactly, and one more passes it.
    QTest::newRow("a million values") << 200 << QByteArray("application/json") << zeros(1000000 - 3)
                                      << "object: " + QString::fromLatin1(zeros(1000000 - 3));
    QTest::newRow("a million and one values")
        << 200 << QByteArray("application/json") << zeros(1000000 - 2)
        << QStringLiteral("program: Exception: A resposta da API passa do limite de 1000000 "
                          "valores JSON; a requisicao nao foi repetida.");
    // For a count of 2 this gives k0 and k1, each with the value 0. The keys must differ, or they
    // would collapse into one member and the limit would not be reached.
    const auto keys = [](int count) {
        QByteArray body = "{";
        for (int i = 0; i < count; ++i)
            body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
        return body + "}";
    };
    QTest::newRow("10000 keys") << 200 << QByteArray("application/json") << keys(10000)
                                << "object: " + QString::fromLatin1(keys(10000));
    QTest::newRow("10001 keys")
        << 200 << QByteArray("application/json") << keys(10001)
        << QStringLiteral("program: Exception: Um objeto da resposta da API passa do limite de "
                          "10000 chaves; a requisicao nao foi repetida.");
    // One byte more than 16 * 1024 * 1024, so the limit is exceeded by the smallest possible
    // amount.
    QTest::newRow("text beyond 16 MB")
        << 200 << QByteArray("application/json")
        << "{\"message\":\"" + QByteArray(16 * 1024 * 1024 + 1, 'a') + "\"}"
        << QStringLiteral("program: Exception: Um texto da resposta da API passa do limite de "
                          "16 MB; a requisicao nao foi repetida.");
    // The opening bracket looks like an array, but the text is not JSON and gets the technical
    // message. Its excerpt is 7 characters, then 116 times 2, then one x: 240 in all.
    QTest::newRow("page of many words is no JSON")
        << 500 << QByteArray("text/plain") << "[erro] " + QByteArray("x ").repeated(600000)
        << technical + "[erro] " + QString("x ").repeated(116) + "x...";
    // The type has no slash and subtype. It is refused before the body counts, although the body
    // is a valid object.
    QTest::newRow("content type that does not parse")
        << 200 << QByteArray("json") << QByteArray("{\"ok\":true}")
        << QStringLiteral("platform: A resposta da API (HTTP 200) traz um content-type que nao "
                          "pode ser interpretado: json");
}

void ApiPayloadTest::decodesOrExplains() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);

    HttpResponse response;
    response.status = status;
    // A null QByteArray means that no header is set, which differs from a header with an empty
    // value.
    if (!contentType.isNull())
        response.headers.insert(QStringLiteral("content-type"), QString::fromLatin1(contentType));
    response.body = body;
    QCOMPARE(outcomeOf(response), outcome);
}

void ApiPayloadTest::plainTechnicalResponse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("line breaks and tags")
        << QStringLiteral("Erro<br>linha 2<BR/>linha 3<br />fim<p class=\"x\">!</p>")
        << QStringLiteral("Erro linha 2 linha 3 fim !");
    // The b tag written as entities survives, so tags are removed before entities are replaced.
    // The last item shows the single pass: its ampersand is replaced, but the entity this forms is
    // left alone.
    QTest::newRow("entities, one pass each")
        << QStringLiteral("&lt;b&gt; &quot;a&quot; &#039;b&#039; x&nbsp;&nbsp;y &amp;lt;")
        << QStringLiteral("<b> \"a\" 'b' x y &lt;");
    // The literal is split before B because B is a hex digit and would otherwise be read as part
    // of the escape A0. Em space, no-break space, ideographic space and control blanks all
    // collapse into one blank.
    QTest::newRow("Unicode spaces") << QString::fromUtf8("\tA\xE2\x80\x83\xC2\xA0"
                                                         "B\xE3\x80\x80\n\x0B\x0C C  ")
                                    << QStringLiteral("A B C");
    QTest::newRow("empty angle brackets stay")
        << QStringLiteral("a <> b") << QStringLiteral("a <> b");
    QTest::newRow("240 characters unchanged")
        << QString(240, QLatin1Char('y')) << QString(240, QLatin1Char('y'));
    QTest::newRow("241 characters cut")
        << QString(241, QLatin1Char('y')) << QString(240, QLatin1Char('y')) + "...";
    // Long texts are read from their start, as far as the first 240 characters need.
    QString words;
    for (int i = 0; words.size() < 10'000'000; ++i)
        words += QStringLiteral("palavra%1 ").arg(i);
    // The first 10 words take 9 characters each and the next 15 take 10, so the cut at 240 falls
    // right after a blank, which stays in front of the dots.
    QTest::newRow("10 million characters of words") << words << words.left(240) + "...";
    QTest::newRow("text after 1.2 million characters of tags")
        << QStringLiteral("<i>").repeated(400'000) + "fim" << QStringLiteral("fim");
    // The opening tags take 8100 characters, and the div tag runs from offset 8103 to 8416.
    // Reading just a first part of the text may end inside that tag, whose beginning must not show
    // up as text.
    QTest::newRow("a long tag that the first glimpse cuts")
        << QStringLiteral("<p>").repeated(2700) + "ok <div class=\"" + QString(300, 'x') + "\">fim"
        << QStringLiteral("ok fim");
}

void ApiPayloadTest::plainTechnicalResponse() {
    QFETCH(QString, text);
    QFETCH(QString, plain);
    // The leading colons are needed because the test slot of the same name hides the function
    // under test.
    QCOMPARE(::plainTechnicalResponse(text), plain);
}

// An answer above about 1 MB is decoded on a worker, the event loop going on meanwhile; the
// caller gets the value or the failure as the decoding gave it.
void ApiPayloadTest::largeAnswersAreDecodedOnAWorker() {
    QByteArray items;
    // Each id is the size reached so far, so the items differ and a lost or swapped one would
    // show. At 2 MB the body is well above the size for worker decoding.
    while (items.size() < 2 * 1024 * 1024)
        items += "{\"id\":" + QByteArray::number(items.size()) + ",\"name\":\"Jos\xC3\xA9\"},";
    // Drops the comma after the last item, which would make the array invalid JSON.
    items.chop(1);
    HttpResponse large;
    large.status = 200;
    large.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    large.body = "{\"ok\":true,\"items\":[" + items + "]}";
    const Json expected = Json::parse(large.body.toStdString());

    QCoro::Task<Json> decoding = decodeApiPayloadAsync(large);
    QVERIFY(!decoding.isReady()); // waits for the worker, not decoded in this call
    QVERIFY(test_support::awaitTask(std::move(decoding)) == expected);

    HttpResponse small = large;
    small.body = "{\"ok\":true}";
    QCoro::Task<Json> inline_ = decodeApiPayloadAsync(small);
    // A small body is decoded within the call, so its task is complete before anything awaits it.
    QVERIFY(inline_.isReady());
    QVERIFY(test_support::awaitTask(std::move(inline_)) == Json::parse("{\"ok\":true}"));

    HttpResponse page = large;
    page.headers.insert(QStringLiteral("content-type"), QStringLiteral("text/html"));
    // The 1.5 MB of blanks push the page over the worker size but vanish from the excerpt, so this
    // checks that a failure raised during worker decoding reaches the caller with its text.
    page.body = "<h1>Erro</h1>" + QByteArray(1536 * 1024, ' ');
    try {
        test_support::awaitTask(decodeApiPayloadAsync(page));
        // QFAIL records the failure and returns without throwing a Failure, so the handler below
        // cannot mistake it for the expected one.
        QFAIL("no failure");
    } catch (const Failure &failure) {
        QCOMPARE(failure.displayText(),
                 "Exception: A API retornou uma mensagem tecnica em vez de JSON: Erro");
    }
}

void ApiPayloadTest::successRule_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("success");

    // Success needs a status below 400 and an ok that is the JSON value true. The text true and
    // the number 1 do not count, and 399 and 400 mark the border.
    QTest::newRow("ok true") << 200 << "{\"ok\":true}" << true;
    QTest::newRow("399 ok true") << 399 << "{\"ok\":true}" << true;
    QTest::newRow("400 ok true") << 400 << "{\"ok\":true}" << false;
    QTest::newRow("ok as text") << 200 << "{\"ok\":\"true\"}" << false;
    QTest::newRow("ok as 1") << 200 << "{\"ok\":1}" << false;
    QTest::newRow("ok absent") << 200 << "{}" << false;
}

void ApiPayloadTest::successRule() {
    QFETCH(int, status);
    QFETCH(QString, payload);
    QFETCH(bool, success);
    HttpResponse response;
    response.status = status;
    QCOMPARE(isApiSuccess(response, Json::parse(payload.toStdString())), success);
}

void ApiPayloadTest::requireApiSuccessUsesMessageOrFallback_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("displayText");

    QTest::newRow("text message") << "{\"ok\":false,\"message\":\"Lote fechado\"}"
                                  << "Exception: Lote fechado";
    // A message that is not text is written out as JSON would write it, so 5.0 keeps its decimal;
    // null counts as no message and gives the fallback.
    QTest::newRow("numeric message") << "{\"ok\":false,\"message\":5.0}"
                                     << "Exception: 5.0";
    QTest::newRow("null message") << "{\"ok\":false,\"message\":null}"
                                  << "Exception: Falha padrao";
    QTest::newRow("message of 500 characters")
        << "{\"ok\":false,\"message\":\"" + QString(500, 'a') + "\"}"
        << "Exception: " + QString(500, 'a');
    // The limit of 500 applies to the message alone, without the prefix or the dots. The row
    // before it shows that exactly 500 characters stay whole.
    QTest::newRow("message of a million characters is cut")
        << "{\"ok\":false,\"message\":\"" + QString(1000000, 'a') + "\"}"
        << "Exception: " + QString(500, 'a') + "...";
    QTest::newRow("no message") << "{\"ok\":\"true\"}"
                                << "Exception: Falha padrao";
}

void ApiPayloadTest::requireApiSuccessUsesMessageOrFallback() {
    QFETCH(QString, payload);
    QFETCH(QString, displayText);
    HttpResponse response;
    // With status 200 the refusal can come from ok alone.
    response.status = 200;
    try {
        requireApiSuccess(response, Json::parse(payload.toStdString()),
                          QStringLiteral("Falha padrao"));
        QFAIL("no failure");
    } catch (const Failure &failure) {
        QVERIFY(failure.isProgramFailure());
        QCOMPARE(failure.displayText(), displayText);
    }
}

QTEST_GUILESS_MAIN(ApiPayloadTest)
#include "ApiPayloadTest.moc"
