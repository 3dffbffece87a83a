/*
 * Feeds HttpResponseParser hand-written answers, without a network, and checks where it finds the
 * end of an answer and when it refuses one. The table test gives each answer to a new parser in a
 * single feed() and compares the Progress it returns; for a complete answer it also checks whether
 * the connection may be used again. The second test feeds one parser chunk by chunk, to see that
 * what it counts carries over between calls.
 */
#include "service/HttpResponseParser.h"

#include <QTest>

using Progress = HttpResponseParser::Progress;
// Lets Progress be a column type, since Qt Test keeps the table's values by their meta-type. The
// macro has to stand outside any namespace or class.
Q_DECLARE_METATYPE(HttpResponseParser::Progress)

// Framing the standard leaves no room for: every reader on the way must find the same end of an
// answer, so what one reader could take otherwise is refused, and the connection with it.
class HttpResponseParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doubtfulFramingIsRefused_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Progress>("progress");
        QTest::addColumn<bool>("keepsConnection");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("one length")
            << ok + "Content-Length: 2\r\n\r\n{}" << Progress::Complete << true;
        // Equal lengths leave no doubt about where this body ends, so the answer is delivered, but
        // the connection is given up after it.
        QTest::newRow("the same length twice, connection closed after")
            << ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << Progress::Complete
            << false;
        // The body has three bytes, so either length could be met; taking the first or the last
        // would leave readers one byte apart.
        QTest::newRow("two lengths") << ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x"
                                     << Progress::Invalid << false;
        // By its length the body would be the two bytes "0" and CR; by its chunks it is empty.
        QTest::newRow("length and chunked")
            << ok + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
            << Progress::Invalid << false;
        // The name must match as a whole: a search for "chunked" inside the value would accept
        // this row.
        QTest::newRow("xchunked") << ok + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n"
                                  << Progress::Invalid << false;
        QTest::newRow("gzip, chunked") << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"
                                       << Progress::Invalid << false;
        QTest::newRow("chunked twice")
            << ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
            << Progress::Invalid << false;
        // Coding names are compared without regard to case, unlike the near-miss "xchunked" above.
        QTest::newRow("Chunked") << ok + "Transfer-Encoding: Chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
                                 << Progress::Complete << true;
        // Number readers in the style of strtol take a sign, a blank in front or a 0x prefix. The
        // size has to be plain hexadecimal digits, and an empty one is not zero.
        for (const char *size : {"+2", " 2 ", "0x2", "-0", "2 2", ""}) {
            QTest::addRow("chunk size \"%s\"", size)
                << ok + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n{}\r\n0\r\n\r\n"
                << Progress::Invalid << false;
        }
        for (const char *length : {"+2", "-0", "0x2", "2 2", ""}) {
            QTest::addRow("length \"%s\"", length)
                << ok + "Content-Length: " + length + "\r\n\r\n{}" << Progress::Invalid << false;
        }
        // Blanks and tabs around a value are not part of it, in contrast to blanks inside the
        // number, which the rows above refuse.
        QTest::newRow("length between blanks")
            << ok + "Content-Length: \t2 \r\n\r\n{}" << Progress::Complete << true;
        // A name with a blank before its colon is one name to a reader that trims and another
        // to one that does not.
        QTest::newRow("blank before the colon")
            << ok + "Content-Length : 2\r\n\r\n{}" << Progress::Invalid << false;
        QTest::newRow("blank inside the name")
            << ok + "Content Length: 2\r\n\r\n{}" << Progress::Invalid << false;
        // A sign before the status, a fourth digit, and a letter stuck to the version: each would
        // pass a reader that stops at the first part it understands.
        for (const char *status : {"HTTP/1.1 +200 OK", "HTTP/1.1 2000 OK", "HTTP/1.1x 200 OK"}) {
            QTest::addRow("status line \"%s\"", status)
                << QByteArray(status) + "\r\nContent-Length: 2\r\n\r\n{}" << Progress::Invalid
                << false;
        }
        // The blank after the status is there and the reason is empty, which is allowed.
        QTest::newRow("status without a reason")
            << QByteArray("HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\n{}") << Progress::Complete
            << true;
        // The text holds a NUL, where a plain C string would end, so its length is given: 30 bytes
        // up to the blank line, 3 for the last chunk's size line and 12 for the trailer and its
        // end make 45.
        QTest::newRow("NUL in a trailer")
            << ok + QByteArray("Transfer-Encoding: chunked\r\n\r\n0\r\nX-A: a\0b\r\n\r\n", 45)
            << Progress::Invalid << false;
        QTest::newRow("trailer") << ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-A: b\r\n\r\n"
                                 << Progress::Complete << true;
        // A blank is accepted between the size and the semicolon, and the last chunk may carry an
        // extension too.
        QTest::newRow("chunk size with extension")
            << ok + "Transfer-Encoding: chunked\r\n\r\n2 ;a=b\r\n{}\r\n0;c\r\n\r\n"
            << Progress::Complete << true;
        QTest::newRow("NUL in a header value")
            << ok + QByteArray("X-A: a\0b\r\nContent-Length: 2\r\n\r\n{}", 32) << Progress::Invalid
            << false;
        QTest::newRow("NUL in the reason phrase")
            << QByteArray("HTTP/1.1 200 O\0K\r\nContent-Length: 2\r\n\r\n{}", 40)
            << Progress::Invalid << false;
        QTest::newRow("escape in a header value")
            << ok + "X-A: a\x1b[2J\r\nContent-Length: 2\r\n\r\n{}" << Progress::Invalid << false;
        // A tab is allowed inside a value, while the escape character of the row above is refused.
        QTest::newRow("tab in a header value")
            << ok + "X-A: a\tb\r\nContent-Length: 2\r\n\r\n{}" << Progress::Complete << true;
    }
    void doubtfulFramingIsRefused() {
        QFETCH(QByteArray, answer);
        QFETCH(Progress, progress);
        QFETCH(bool, keepsConnection);
        HttpResponseParser parser;
        QCOMPARE(parser.feed(answer), progress);
        // For the other outcomes the column's false is only a filler and is not compared.
        if (progress == Progress::Complete)
            QCOMPARE(parser.keepsConnection(), keepsConnection);
    }

    // Chunk extensions are head bytes: a server sending long ones for a byte of data each ends
    // at the head limit, not after gigabytes.
    void chunkExtensionsCountTowardTheHead() {
        HttpResponseLimits limits;
        // Lowered so that a few kilobytes reach it; the other limits keep their defaults.
        limits.head = 16 * 1024;
        HttpResponseParser parser(limits);
        QCOMPARE(parser.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                 Progress::NeedMore);
        // A size line of 1004 bytes, line end included, for a single byte of body.
        const QByteArray chunk = "1;" + QByteArray(1000, 'x') + "\r\na\r\n";
        Progress progress = Progress::NeedMore;
        // 16 chunks bring 16064 bytes of size lines, just under the 16384 allowed, so the
        // seventeenth goes past. The bound of 100 ends the loop for a parser that does not count
        // them, and the check below then fails.
        for (int i = 0; i < 100 && progress == Progress::NeedMore; ++i)
            progress = parser.feed(chunk);
        QCOMPARE(progress, Progress::TooLarge);
        // By then about 17 bytes of body have come, so the limit named must be the head's.
        QCOMPARE(parser.exceededLimit(), HttpResponseParser::Limit::Head);
    }
};

QTEST_GUILESS_MAIN(HttpResponseParserTest)
#include "HttpResponseParserTest.moc"
