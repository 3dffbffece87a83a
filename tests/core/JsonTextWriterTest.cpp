/*
 * Compares the text JsonTextWriter builds piece by piece with what dump() gives for an equal Json
 * value, then checks how the writer stops at a size limit. The string, number and nesting tests
 * hand a lambda to written(), which runs it on a fresh writer and returns the text. The two limit
 * tests create their own writers instead, because they must look at the text that is left after a
 * Failure has been thrown.
 */
#include "core/JsonTextWriter.h"
#include "service/Failure.h"
#include "service/Json.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The writer appends to `text` through the reference it was given, so the string must outlive it
// and holds the result once `write` returns. If `write` throws, the partial text is lost with this
// frame.
std::string written(auto &&write) {
    std::string text;
    JsonTextWriter writer(text);
    write(writer);
    return text;
}

} // namespace

// The writer's text must be byte for byte what dump() gives for the same value.
class JsonTextWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stringsEscapeAsDump_data() {
        QTest::addColumn<QByteArray>("text");
        // Built byte by byte from 0x00 to 0x1F, 32 bytes in all, because a NUL inside a plain
        // literal would end the QByteArray there.
        QByteArray controls;
        for (char c = 0; c < 0x20; ++c)
            controls += c;
        QTest::newRow("empty") << QByteArray("");
        // The text holds a real backslash followed by u0041, which must come out as an escaped
        // backslash and not be taken for an escape that is already done. The slash is there to
        // show whether both sides treat it alike.
        QTest::newRow("quotes and backslashes") << QByteArray("\"a\\\"b\\\\c\" \\u0041 /");
        QTest::newRow("every control character") << controls + "\x7F end";
        QTest::newRow("escapes at both ends") << QByteArray("\n<xml attr=\"1\"/>\t");
        QTest::newRow("replacement character") << QByteArray("Jo\xEF\xBF\xBDo");
        QTest::newRow("non-ASCII")
            << QByteArray("Ma\xC3\xA7\xC3\xA3 \xE6\x97\xA5 \xF0\x9F\x98\x80");
        // Long texts are scanned a word at a time: escapes at word edges, next to each other,
        // among non-ASCII bytes and in the short tail.
        QByteArray longText(203, 'x');
        // With words of eight bytes, 203 bytes make 25 words and a tail at 200 to 202. Positions 7
        // and 8 lie on both sides of the first edge, 63 and 64 on both sides of a later one. The
        // bytes at 40-41 and at 64-66 form complete UTF-8 sequences, so the text as a whole stays
        // valid; moving one of them alone would break that.
        for (const auto &[at, c] : std::initializer_list<std::pair<int, char>>{{0, '"'},
                                                                               {7, '"'},
                                                                               {8, '\\'},
                                                                               {16, '\n'},
                                                                               {17, '\x1F'},
                                                                               {31, '\x01'},
                                                                               {40, '\xC3'},
                                                                               {41, '\xA7'},
                                                                               {50, '\x7F'},
                                                                               {63, '\t'},
                                                                               {64, '\xE2'},
                                                                               {65, '\x80'},
                                                                               {66, '\x8B'},
                                                                               {200, '\\'},
                                                                               {202, '"'}})
            longText[at] = c;
        QTest::newRow("long text") << longText;
    }
    void stringsEscapeAsDump() {
        QFETCH(QByteArray, text);
        // toStdString() copies by size, so the row that begins with a NUL byte reaches both sides
        // whole.
        const std::string value = text.toStdString();
        QCOMPARE(written([&](JsonTextWriter &w) { w.string(value); }), Json(value).dump());
    }

    void numbersFormatAsDump_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("0.1") << 0.1;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("12.5") << 12.5;
        QTest::newRow("1e-7") << 1e-7;
        QTest::newRow("1e21") << 1e21;
        QTest::newRow("0.0") << 0.0;
        // Equal to 0.0 when compared as a double, so only the text can show whether the sign was
        // kept.
        QTest::newRow("-0.0") << -0.0;
        QTest::newRow("whole") << 2.0;
        QTest::newRow("negative whole") << -7.0;
        // Fifteen digits, and below 2^53, so the double holds it exactly. The next row is one
        // larger and needs a sixteenth digit.
        QTest::newRow("largest whole with digits") << 999999999999999.0;
        QTest::newRow("1e15") << 1e15;
        QTest::newRow("1e16") << 1e16;
        QTest::newRow("-1234.5678") << -1234.5678;
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
        QTest::newRow("largest") << std::numeric_limits<double>::max();
        // JSON has no number for NaN or infinity, so these two rows hold the writer to whatever
        // dump() puts in their place.
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    void numbersFormatAsDump() {
        QFETCH(double, value);
        QCOMPARE(written([&](JsonTextWriter &w) { w.number(value); }), Json(value).dump());
    }

    // Commas between members and elements at every depth, empty containers, whole numbers at
    // their limits, and a value embedded as JSON.
    void nestingMatchesDump() {
        // "b" comes before "a" here, and the outer keys are not alphabetical either. The texts can
        // match only if Json keeps the order of insertion.
        const Json embedded = {{"b", {1, 2.5, nullptr}}, {"a", "x"}};
        const Json expected = {{"batch_id", 1},
                               {"empty", Json::array()},
                               {"none", Json::object()},
                               {"list",
                                {std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(),
                                 true,
                                 false,
                                 nullptr,
                                 {{"k", "v"}},
                                 Json::array({"s"})}},
                               {"embedded", embedded}};
        // Makes the same value by hand, in the order of `expected`. The empty array and object are
        // followed by further members, which shows that closing a container leaves the comma state
        // of its parent right.
        const std::string text = written([&](JsonTextWriter &w) {
            w.beginObject();
            w.key("batch_id");
            w.integer(1);
            w.key("empty");
            w.beginArray();
            w.endArray();
            w.key("none");
            w.beginObject();
            w.endObject();
            w.key("list");
            w.beginArray();
            w.integer(std::numeric_limits<std::int64_t>::min());
            w.integer(std::numeric_limits<std::int64_t>::max());
            w.boolean(true);
            w.boolean(false);
            w.null();
            w.beginObject();
            w.key("k");
            w.string("v");
            w.endObject();
            w.beginArray();
            w.string("s");
            w.endArray();
            w.endArray();
            w.key("embedded");
            w.json(embedded);
            w.endObject();
        });
        QCOMPARE(text, expected.dump());
    }

    // A body never passes its limit: with room for the whole text it is written as it is; with
    // a byte less the writer fails, at whatever piece the limit falls, before that piece goes
    // in. The text before the writer started counts too.
    void limitHoldsWhileWriting() {
        // Goes through the different kinds of piece, so that the limits tried below fall on
        // brackets, keys, escaped and unescaped strings, numbers and embedded JSON in turn.
        const auto write = [](JsonTextWriter &w) {
            w.beginObject();
            w.key("batch_id");
            w.integer(-42);
            w.key("items");
            w.beginArray();
            w.string("plain text");
            // The callback gets the place for exactly the four characters announced and must fill
            // them all; memcpy leaves out the literal's terminating NUL.
            w.unescapedString(4, [](char *at) { std::memcpy(at, "AQID", 4); });
            // The space after \x01 matters: without it the "e" of "end" would be read as another
            // hexadecimal digit of the escape.
            w.string("quote \" tab \t control \x01 end");
            w.number(19.9);
            w.number(3.0);
            w.boolean(false);
            w.null();
            w.json(Json{{"k", "v"}});
            w.endArray();
            w.endObject();
        };
        const std::string prefix = "{\"before\":";
        std::string full = prefix;
        JsonTextWriter unbounded(full);
        write(unbounded);
        // The first limit leaves no room beyond the prefix, so even the opening brace must be
        // refused. The last one equals the full length, and it alone may succeed.
        for (std::size_t limit = prefix.size(); limit <= full.size(); ++limit) {
            std::string text = prefix;
            // The empty second member gives no message of the caller's, so the writer's default
            // text is expected below.
            JsonTextWriter writer(text, {limit, {}});
            try {
                write(writer);
                QCOMPARE(limit, full.size());
                QCOMPARE(text, full);
            } catch (const Failure &failure) {
                QVERIFY2(limit < full.size(), qPrintable(QString::number(limit)));
                QVERIFY(text.size() <= limit);
                // What is left must be an exact beginning of the full text, so pieces accepted
                // before the failure are neither altered nor taken back.
                QVERIFY(full.starts_with(text));
                QVERIFY(failure.isProgramFailure());
                // The limits tried here are far below one megabyte, which is why the message shows
                // 0 MB.
                QCOMPARE(failure.displayText(),
                         QStringLiteral("Exception: Os dados a enviar passam do limite de 0 MB "
                                        "por requisicao."));
            }
        }
    }

    // One long text is refused before it is copied, with the caller's message.
    void longTextRefusedBeforeItIsCopied() {
        std::string text;
        JsonTextWriter writer(
            text,
            {1 << 20, [](std::size_t limit) {
                 return QStringLiteral("limite de %1 MB").arg(JsonTextWriter::megabytes(limit));
             }});
        writer.beginArray();
        // 2 << 20 is 2,097,152 bytes against a limit of 1 << 20, or 1,048,576, so the string
        // cannot fit whatever came before it.
        const std::string huge(2 << 20, 'x');
        try {
            writer.string(huge);
            QFAIL("the text went in");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(), QStringLiteral("Exception: limite de 1 MB"));
        }
        // The bracket from beginArray() was accepted earlier and stays; not even the opening quote
        // of the refused string was added.
        QCOMPARE(text, std::string("["));
    }
};

QTEST_GUILESS_MAIN(JsonTextWriterTest)
#include "JsonTextWriterTest.moc"
