#include "service/ApiPayload.h"

#include "core/OffLoopRelease.h"
#include "core/ReadableText.h"
#include "core/WorkerTask.h"
#include "service/Failure.h"
#include "service/HttpResponseParser.h"
#include "service/JsonValues.h"
#include "service/ResponseText.h"
#include "wire/JsonShape.h"
#include "wire/JsonTree.h"

#include <QException>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <qcorofuture.h>

namespace {

QString contentTypeForMessage(const HttpResponse &response) {
    return response.header(QStringLiteral("content-type"))
        .value_or(QStringLiteral("sem content-type"));
}

QString kindName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::array:
        return QStringLiteral("lista");
    case Json::value_t::string:
        return QStringLiteral("texto");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("numero inteiro");
    case Json::value_t::number_float:
        return QStringLiteral("numero decimal");
    case Json::value_t::boolean:
        return QStringLiteral("booleano");
    case Json::value_t::object:
        return QStringLiteral("objeto");
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        break;
    }
    return QStringLiteral("nulo");
}

// Answers nest a few levels. Copying and printing a value recurses once per level, so a body
// nested thousands deep would exhaust the stack: it is refused as JSON before it is built.
constexpr int maximumJsonDepth = 256;

// The answer's own object, then maximumJsonDepth levels inside it.
constexpr json_shape::Limits answerShape{maximumJsonDepth + 1, maximumAnswerValues,
                                         maximumAnswerKeysPerObject, maximumAnswerTextBytes};

// ISO-8859-1 bytes as the code points they stand for, which the parser reads as UTF-32 and
// turns into UTF-8 itself: such a body is parsed without a converted copy.
class Latin1Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const char32_t *;
    using reference = char32_t;

    explicit Latin1Iterator(const char *at)
        : m_at(at) {}
    char32_t operator*() const { return static_cast<unsigned char>(*m_at); }
    Latin1Iterator &operator++() {
        ++m_at;
        return *this;
    }
    Latin1Iterator operator++(int) {
        Latin1Iterator before = *this;
        ++m_at;
        return before;
    }
    bool operator==(const Latin1Iterator &other) const { return m_at == other.m_at; }
    bool operator!=(const Latin1Iterator &other) const { return m_at != other.m_at; }

private:
    const char *m_at;
};

// The body as JSON, or nullopt when it cannot be decoded in its charset or is no JSON (or
// nests too deep). Parses the bytes where they lie: a body of many megabytes is neither
// decoded into a text nor copied. Throws Failure::program when the tree would hold more
// values, or an object more keys, than an answer may cost.
std::optional<Json> parseBody(const HttpResponse &response) {
    ResponseCharset charset = ResponseCharset::Latin1;
    try {
        charset = responseCharset(response);
        requireDecodable(response, charset);
    } catch (const Failure &) {
        // Falls to the messages of decodeApiPayload; the decoding failure itself surfaces there.
        return std::nullopt;
    }
    QByteArrayView bytes(response.body);
    // Decoding drops a leading byte order mark; the parser then skips one more of its own.
    if (charset == ResponseCharset::Utf8 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const char *begin = bytes.data();
    const char *end = begin + bytes.size();
    const json_shape::Excess excess =
        json_shape::excess(std::string_view(begin, std::size_t(bytes.size())), answerShape);
    // A page of text counts a value per word: only JSON is refused for what it would cost.
    const auto isJson = [&] {
        return charset == ResponseCharset::Latin1
                   ? Json::accept(Latin1Iterator(begin), Latin1Iterator(end))
                   : Json::accept(begin, end);
    };
    // Checking a long text would cost what the limit saves (the parser reads it into a buffer
    // that doubles): a body that opens as JSON does is taken as JSON for that limit.
    const auto opensAsJson = [&] {
        for (const char c : bytes) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return c == '{' || c == '[' || c == '"';
        }
        return false;
    };
    if (excess == json_shape::Excess::Text ? !opensAsJson()
                                           : excess != json_shape::Excess::None &&
                                                 excess != json_shape::Excess::Depth && !isJson())
        return std::nullopt;
    switch (excess) {
    case json_shape::Excess::None:
        break;
    case json_shape::Excess::Depth:
        return std::nullopt;
    case json_shape::Excess::Values:
        throw Failure::program(
            QStringLiteral("A resposta da API passa do limite de %1 valores JSON; a requisicao "
                           "nao foi repetida.")
                .arg(maximumAnswerValues));
    case json_shape::Excess::Keys:
        throw Failure::program(
            QStringLiteral("Um objeto da resposta da API passa do limite de %1 chaves; a "
                           "requisicao nao foi repetida.")
                .arg(maximumAnswerKeysPerObject));
    case json_shape::Excess::Text:
        throw Failure::program(QStringLiteral("Um texto da resposta da API passa do limite de %1; "
                                              "a requisicao nao foi repetida.")
                                   .arg(byteSizeText(qint64(maximumAnswerTextBytes))));
    }
    Json parsed;
    json_tree::Builder builder(parsed);
    const bool read = charset == ResponseCharset::Latin1
                          ? Json::sax_parse(Latin1Iterator(begin), Latin1Iterator(end), &builder)
                          : Json::sax_parse(begin, end, &builder);
    if (!read)
        return std::nullopt;
    return parsed;
}

// The technical-answer text needs a few hundred characters; it is looked for in the first
// characters of a text, in windows that grow while tags and blanks leave too few of them.
constexpr qsizetype firstTechnicalWindow = 8 * 1024;
constexpr qsizetype lastTechnicalWindow = 2 * 1024 * 1024;
constexpr qsizetype technicalTextLimit = 240;

// Steps 1 to 4 of the reduction: line breaks, tags, entities, blanks.
QString reduced(QStringView text) {
    static const QRegularExpression lineBreakTag(
        QStringLiteral("<br\\s*/?>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);

    QString plain = text.toString();
    plain.replace(lineBreakTag, QStringLiteral("\n"));
    plain.replace(anyTag, QStringLiteral(" "));
    // One pass per entity, "&amp;" last, so "&amp;lt;" ends as "&lt;".
    plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    plain.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    plain.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return plain.split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
}

// A service message is shown whole up to what a person reads in a notification; past that it
// is cut as the technical text is.
constexpr qsizetype messageTextLimit = 500;

// Step 5: at most 240 characters, then "...".
QString shortened(const QString &plain) {
    return readableText(plain, technicalTextLimit);
}

// Where a window of text may end so that its reduction is the start of the whole text's: not
// inside a tag that may close beyond it, an entity or a surrogate pair.
qsizetype safeWindowEnd(QStringView text, qsizetype end) {
    for (;;) {
        const qsizetype before = end;
        const QStringView part = text.first(end);
        const qsizetype open = part.indexOf(u'<', part.lastIndexOf(u'>') + 1);
        if (open >= 0)
            end = open;
        const qsizetype entity = text.first(end).lastIndexOf(u'&');
        if (entity >= 0 && entity > end - 8) // "&#039;", the longest, has 6 characters
            end = entity;
        if (end > 0 && text[end - 1].isHighSurrogate())
            --end;
        if (end == before)
            return end;
    }
}

// plainTechnicalResponse of a text, or of the start of one when `continues`.
QString plainTechnicalText(QStringView text, bool continues) {
    for (qsizetype window = firstTechnicalWindow;; window *= 4) {
        if (window >= text.size() && !continues)
            return shortened(reduced(text));
        const qsizetype end = std::min(window, text.size());
        QString plain = reduced(text.first(safeWindowEnd(text, end)));
        if (plain.size() > technicalTextLimit)
            return shortened(plain);
        if (window >= text.size() || window >= lastTechnicalWindow) {
            // Megabytes of tags and blanks: what shows of them, and that more follows.
            if (plain.isEmpty())
                plain = reduced(text.first(end));
            if (plain.size() > technicalTextLimit || plain.isEmpty())
                return shortened(plain);
            return plain + QStringLiteral("...");
        }
    }
}

// The technical-answer text of a body, decoded from its first bytes only. Throws the
// decoding failure when the body cannot be read in its charset.
QString technicalTextOf(const HttpResponse &response) {
    return plainTechnicalText(decodeResponseTextStart(response, lastTechnicalWindow),
                              response.body.size() > lastTechnicalWindow);
}

// Answers above this are decoded on a worker thread.
constexpr qsizetype workerDecodeThreshold = 1024 * 1024;

} // namespace

Json decodeApiPayload(const HttpResponse &response) {
    std::optional<Json> parsed = parseBody(response);

    if (!parsed) {
        if (response.status >= 300 && response.status <= 399) {
            throw Failure::program(QStringLiteral("A API redirecionou a requisicao. Verifique se "
                                                  "a rota publica do trasvik foi publicada."));
        }
        const QString technical = technicalTextOf(response);
        if (!technical.isEmpty()) {
            throw Failure::program(
                QStringLiteral("A API retornou uma mensagem tecnica em vez de JSON: ") + technical);
        }
        throw Failure::program(QStringLiteral("A API retornou uma resposta invalida. HTTP ") +
                               QString::number(response.status) + QStringLiteral(", ") +
                               contentTypeForMessage(response) +
                               QStringLiteral(". Corpo vazio ou JSON invalido."));
    }

    if (parsed->is_object())
        return *std::move(parsed);

    QString body = technicalTextOf(response);
    if (body.isEmpty())
        body = QStringLiteral("(vazio)");
    throw Failure::program(
        QStringLiteral("A API retornou JSON, mas nao no formato esperado. HTTP ") +
        QString::number(response.status) + QStringLiteral(", ") + contentTypeForMessage(response) +
        QStringLiteral(". Tipo: ") + kindName(*parsed) + QStringLiteral(". Corpo: ") + body);
}

QCoro::Task<Json> decodeApiPayloadAsync(HttpResponse response) {
    if (response.body.size() <= workerDecodeThreshold)
        co_return decodeApiPayload(response);
    // The worker hands the value over in a shared pointer: a future's result is copied out,
    // and copying a large value would cost the event loop what the worker saved it.
    QFuture<std::shared_ptr<Json>> decoding = QtConcurrent::run([response = std::move(response)] {
        return std::make_shared<Json>(decodeApiPayload(response));
    });
    const std::shared_ptr<Json> decoded = co_await awaitWorker(std::move(decoding));
    co_return std::move(*decoded);
}

ApiAnswer::~ApiAnswer() {
    // As large as the decoding that went to a worker: freeing it would stall the loop as long.
    if (response.body.size() > workerDecodeThreshold && payload.is_structured())
        releaseOffLoop(std::move(payload));
}

bool ApiAnswer::succeeded() const {
    return isApiSuccess(response, payload);
}

void ApiAnswer::require(const QString &fallback) const {
    requireApiSuccess(response, payload, fallback);
}

QCoro::Task<ApiAnswer> decodedAnswer(QCoro::Task<HttpResponse> responding) {
    ApiAnswer answer;
    answer.response = co_await std::move(responding);
    answer.payload = co_await decodeApiPayloadAsync(answer.response);
    co_return answer;
}

QString plainTechnicalResponse(const QString &text) {
    return plainTechnicalText(text, false);
}

// Both parts must hold: a 200 answer without a true "ok" fails, and so does a 500 answer that has
// one.
bool isApiSuccess(const HttpResponse &response, const Json &payload) {
    return response.status < 400 && jsonIsTrueAt(payload, "ok");
}

void requireApiSuccess(const HttpResponse &response, const Json &payload,
                       const QString &fallbackMessage) {
    if (isApiSuccess(response, payload))
        return;
    const bool hasMessage =
        payload.is_object() && payload.contains("message") && !payload["message"].is_null();
    throw Failure::program(hasMessage ? readableText(jsonText(payload["message"]), messageTextLimit)
                                      : fallbackMessage);
}
