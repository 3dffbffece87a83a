/*
 * Holds the Base64 encoder to the output of Qt's own, then checks its text inside a JSON document.
 * The inputs come from a generator with a fixed seed, so a failing row can be repeated. Each
 * passes through the default encoder, the portable loop and the appending form.
 */
#include "core/Base64.h"
#include "core/JsonTextWriter.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>
#include <string>

namespace {

// Passes the length explicitly, so zero bytes inside the data are kept. The view owns nothing, and
// the array must outlive it.
std::string_view viewOf(const QByteArray &bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

class Base64Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every length around the encoder's blocks and tails, with bytes of every value.
    void sameTextAsQt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QRandomGenerator random(20270104);
        for (int length = 0; length <= 70; ++length) {
            QByteArray bytes(length, Qt::Uninitialized);
            for (char &byte : bytes)
                byte = char(random.bounded(256));
            QTest::addRow("random %d", length) << bytes;
            QTest::addRow("all ones %d", length) << QByteArray(length, char(0xff));
        }
        QByteArray every(256 * 3, Qt::Uninitialized);
        // 7 shares no factor with 256, so each run of 256 steps meets every value once, in
        // scattered order: 0, 7, 14, and 3 at step 37.
        for (int i = 0; i < every.size(); ++i)
            every[i] = char(i * 7 % 256);
        QTest::newRow("every byte value") << every;
        QByteArray large(1 << 20, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(large.data()), large.size() / 4);
        QTest::newRow("a megabyte") << large + "ab";
    }
    void sameTextAsQt() {
        QFETCH(QByteArray, bytes);
        const std::string expected = bytes.toBase64().toStdString();
        QCOMPARE(base64Of(viewOf(bytes)), expected);
        QCOMPARE(base64Length(std::size_t(bytes.size())), expected.size());

        // The loop for processors without vector instructions, which this one may never take.
        std::string portable(expected.size(), '?');
        encodeBase64Portable(viewOf(bytes), portable.data());
        QCOMPARE(portable, expected);

        std::string appended = "head:";
        appendBase64(appended, viewOf(bytes));
        QCOMPARE(appended, "head:" + expected);
    }

    // A string member among others: the separators stay where the writer puts them.
    void writtenAsJsonStringValue() {
        std::string out;
        JsonTextWriter writer(out);
        writer.beginArray();
        writer.beginObject();
        writer.key("a");
        // Two bytes give three characters and one '=', here "/wE=".
        writeBase64String(writer, "\xff\x01");
        writer.key("b");
        writeBase64String(writer, "");
        writer.key("c");
        writer.boolean(true);
        writer.endObject();
        writeBase64String(writer, "xyz");
        writer.endArray();
        QCOMPARE(out, std::string(R"([{"a":"/wE=","b":"","c":true},"eHl6"])"));
    }
};

QTEST_GUILESS_MAIN(Base64Test)
#include "Base64Test.moc"
