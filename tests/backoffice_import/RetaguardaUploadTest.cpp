/*
 * Sends zipped back-office packages to a scripted local server and checks the requests it
 * received, the log and what became of the package file. All tests but the last write a package
 * into a redirected temporary folder, queue one answer per expected chunk, await
 * sendRetaguardaPackage and read back what the server recorded. The send takes over the package it
 * is given: a check after each test fails if a package folder is still there. The last test starts
 * from the folder choice instead and hides the screen while the upload runs.
 */
#include "RetaguardaTestSupport.h"
#include "backoffice_import/FormatBytes.h"
#include "backoffice_import/RetaguardaPackage.h"
#include "service/BaseUrl.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/TempPath.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

// Lets Answer be the type of a test data column, which QTest::addColumn and QFETCH need. The macro
// specializes a Qt template, so it has to stay at global scope, before the first use and outside
// the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedHttpServer::Answer)

namespace {

const QByteArray uploadPath = retaguardaPath + "upload-file";

// The size is also the seed, so a given size yields the same bytes in each run and a failing row
// can be repeated.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char &byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

// A package file of `bytes` in its own temporary directory, as the packer leaves it.
RetaguardaPackage packageOf(const QByteArray &bytes) {
    QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/zelto_retaguarda_XXXXXX"));
    // The folder must outlive this function, as the send still has to read the file. From here on
    // deleting it is the job of whoever takes the package; if nobody does, cleanup() finds the
    // folder by its name prefix.
    directory.setAutoRemove(false);
    RetaguardaPackage package{directory.path(), directory.filePath("retaguarda_base.zip"),
                              bytes.size()};
    QFile file(package.path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return package;
}

// The text shown for the exception the task ends with, or an empty string when it succeeds. A
// comparison with a non-empty message therefore also fails when the send unexpectedly goes
// through.
QString failureOf(QCoro::Task<QString> task) {
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return displayTextOf(std::current_exception());
    }
    return {};
}

// Keeps only the progress lines of the log and cuts what stands before "Enviado", so the expected
// texts need no clock time.
QStringList sentLines(const QStringList &log) {
    QStringList lines;
    for (const QString &line : log)
        if (line.contains(QStringLiteral("] Enviado ")))
            lines << line.mid(line.indexOf(QStringLiteral("Enviado ")));
    return lines;
}

} // namespace

class RetaguardaUploadTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;
    // Packages go here, so a test can see that none is left behind.
    test_support::TempPathOverride m_tempPath{m_temp.path()};

private Q_SLOTS:
    // Confirms that the override is in force. Without it packages would land in the system's
    // temporary folder and cleanup() would pass while looking at an empty one. The canonical path
    // is compared because the temporary folder may be reached through a symbolic link.
    void initTestCase() {
        QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    }

    // Qt Test runs this after each test function and each data row, so a package left behind is
    // reported against the row that left it.
    void cleanup() {
        const QStringList left =
            QDir(m_temp.path()).entryList({QStringLiteral("zelto_retaguarda_*")}, QDir::Dirs);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    // A package of exactly one chunk, and one byte more.
    void chunkBoundaries_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("offsets");
        QTest::addColumn<QList<bool>>("done");
        // One chunk holds 131072 bytes (128 KiB). A package of that size goes out as a single
        // request that is first and last at once, with no empty chunk after it. With 131073 bytes
        // the first request covers offsets 0 to 131071 and the second carries the one remaining
        // byte at offset 131072.
        QTest::newRow("131072 bytes") << qint64(131072) << QList<qint64>{0} << QList<bool>{true};
        QTest::newRow("131073 bytes")
            << qint64(131073) << QList<qint64>{0, 131072} << QList<bool>{false, true};
    }
    void chunkBoundaries() {
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, offsets);
        QFETCH(QList<bool>, done);
        ScriptedHttpServer server;
        // Starts at 1 because the last chunk gets its own answer below: two offsets queue one
        // plain acknowledgement, one offset queues none.
        for (qsizetype i = 1; i < offsets.size(); ++i)
            server.enqueue(Answer::json(200, R"({"ok":true})"));
        server.enqueue(Answer::json(200, R"({"ok":true,"source_dir":"/srv/up/9"})"));
        RetaguardaScreen screen(server.origin());
        QStringList statuses;
        connect(screen.state.get(), &RetaguardaImportPageState::changed, this,
                [&] { statuses << screen.state->readingStatus(); });

        const QByteArray bytes = randomBytes(size);
        const RetaguardaPackage package = packageOf(bytes);
        QCOMPARE(awaitTask(screen.state->sendRetaguardaPackage(package, QStringLiteral("id24"))),
                 QStringLiteral("/srv/up/9"));

        QCOMPARE(server.requests().size(), offsets.size());
        QByteArray received;
        for (qsizetype i = 0; i < offsets.size(); ++i) {
            const Json body = Json::parse(server.requests()[i].body.toStdString());
            QCOMPARE(QByteArray(server.requests()[i].path), uploadPath);
            std::vector<std::string> keys;
            // The expected names are not in alphabetical order, so this pins the order in which
            // the fields are written as well as the exact set of them.
            for (const auto &item : body.items())
                keys.push_back(item.key());
            QCOMPARE(keys, (std::vector<std::string>{"upload_id", "file_name", "offset",
                                                     "total_size", "chunk_base64", "done"}));
            QVERIFY(body["upload_id"] == "id24");
            QVERIFY(body["file_name"] == "retaguarda_base.zip");
            QCOMPARE(body["offset"].get<qint64>(), offsets[i]);
            QCOMPARE(body["total_size"].get<qint64>(), size);
            QCOMPARE(body["done"].get<bool>(), done[i]);
            // With this option a malformed chunk decodes to an empty array instead of having its
            // bad characters skipped, so the size check below catches it.
            received += QByteArray::fromBase64(
                QByteArray::fromStdString(body["chunk_base64"].get<std::string>()),
                QByteArray::AbortOnBase64DecodingErrors);
        }
        // The sizes are compared first for a readable failure; the contents go through QVERIFY,
        // which does not print the bytes.
        QCOMPARE(received.size(), bytes.size());
        QVERIFY(received == bytes);
        if (offsets.size() == 2)
            QCOMPARE(received.size() - offsets[1], 1);
        QVERIFY(!QFile::exists(package.path));
        // The status names the bytes acknowledged before each chunk.
        QCOMPARE(statuses.first(), QStringLiteral("Enviando pacote: 0 bytes de ") +
                                       formatBytes(size) + QStringLiteral(" (15%)"));
    }

    // Only a response that carries `source_dir` sets the remote folder; a later one without it
    // keeps it.
    void remoteFolder_data() {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("failure");
        const QString missing =
            QStringLiteral("Exception: Upload concluido, mas a API nao retornou a pasta remota.");
        QTest::newRow("last answer carries it")
            << QList<QByteArray>{R"({"ok":true})", R"({"ok":true,"source_dir":"/srv/up/9"})"}
            << "/srv/up/9" << QString();
        QTest::newRow("first answer carries it")
            << QList<QByteArray>{R"({"ok":true,"source_dir":"/srv/a"})", R"({"ok":true})"}
            << "/srv/a" << QString();
        // A folder sent as the number 42 is accepted and turned into the text "42".
        QTest::newRow("as a number")
            << QList<QByteArray>{R"({"ok":true})", R"({"ok":true,"source_dir":42})"} << "42"
            << QString();
        QTest::newRow("never") << QList<QByteArray>{R"({"ok":true})", R"({"ok":true})"} << QString()
                               << missing;
        // An empty folder counts the same as none: the upload ends with the error even though both
        // chunks were accepted.
        QTest::newRow("empty") << QList<QByteArray>{R"({"ok":true})",
                                                    R"({"ok":true,"source_dir":""})"}
                               << QString() << missing;
    }
    void remoteFolder() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, remote);
        QFETCH(QString, failure);
        ScriptedHttpServer server;
        for (const QByteArray &answer : answers)
            server.enqueue(Answer::json(200, answer));
        RetaguardaScreen screen(server.origin());
        // One byte over a chunk makes exactly two requests, one for each answer in the row.
        const RetaguardaPackage package = packageOf(randomBytes(131073));
        if (failure.isEmpty())
            QCOMPARE(awaitTask(screen.state->sendRetaguardaPackage(package, "id")), remote);
        else
            QCOMPARE(failureOf(screen.state->sendRetaguardaPackage(package, "id")), failure);
        QVERIFY(!QFile::exists(package.path));
    }

    void rejectedChunkStopsAndDeletes_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("service message")
            << Answer::json(422, R"({"ok":false,"message":"Upload fora de ordem."})")
            << "Exception: Upload fora de ordem.";
        QTest::newRow("no message") << Answer::json(500, R"({"ok":false})")
                                    << "Exception: Falha ao enviar arquivo da retaguarda.";
        // Status 200 and a folder are not enough: `ok` has to be the JSON value true, and the
        // number 1 is refused with the default message.
        QTest::newRow("ok is not true") << Answer::json(200, R"({"ok":1,"source_dir":"/x"})")
                                        << "Exception: Falha ao enviar arquivo da retaguarda.";
        // The text for a lost connection comes from the network layer, so the row leaves it empty
        // and the test only asks that something is shown.
        QTest::newRow("connection closed") << Answer::closeWithoutAnswer() << QString();
    }
    void rejectedChunkStopsAndDeletes() {
        QFETCH(Answer, answer);
        QFETCH(QString, failure);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok":true})"));
        server.enqueue(answer);
        RetaguardaScreen screen(server.origin());
        // Three chunks, with the refusal answering the second. A count of two requests then proves
        // that the third was not sent.
        const RetaguardaPackage package = packageOf(randomBytes(3 * 131072));
        const QString shown = failureOf(screen.state->sendRetaguardaPackage(package, "id"));
        if (failure.isEmpty())
            QVERIFY(!shown.isEmpty());
        else
            QCOMPARE(shown, failure);
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(!QFile::exists(package.path));
    }

    // The first chunk, every 5 MiB boundary and the last chunk are logged.
    void uploadLogIsThinned() {
        // 5242880 bytes are 40 chunks, so the whole package is 42. Chunk 1 logs 128.0 KB, chunk 40
        // reaches exactly 5 MiB, chunk 41 logs nothing and chunk 42 logs the total.
        const qint64 size = 5242880 + 2 * 131072;
        ScriptedHttpServer server;
        for (qint64 i = 1; i < size / 131072; ++i)
            server.enqueue(Answer::json(200, R"({"ok":true})"));
        server.enqueue(Answer::json(200, R"({"ok":true,"source_dir":"/srv/up/9"})"));
        RetaguardaScreen screen(server.origin());
        awaitTask(screen.state->sendRetaguardaPackage(packageOf(randomBytes(size)), "id"));

        QCOMPARE(server.requests().size(), 42);
        const QString total = formatBytes(size);
        QCOMPARE(
            sentLines(screen.state->processLog()),
            QStringList({"Enviado 128.0 KB de " + total + ".", "Enviado 5.0 MB de " + total + ".",
                         "Enviado " + total + " de " + total + "."}));
    }

    // The URL field is trimmed and loses one trailing "/" (only one); a blank token sends no
    // token header.
    void requestConventions_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("tokenHeader");
        QTest::newRow("blank token") << "   " << QByteArray();
        QTest::newRow("token with blanks") << " tok-9 " << QByteArray("tok-9");
    }
    void requestConventions() {
        QFETCH(QString, token);
        QFETCH(QByteArray, tokenHeader);
        QCOMPARE(oneSlashBaseUrl(QStringLiteral("  https://erp.example//  ")),
                 QStringLiteral("https://erp.example/"));
        QCOMPARE(oneSlashBaseUrl(QStringLiteral("   ")), QString());

        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok":true,"source_dir":"/s"})"));
        // The trailing blank has to go before the slash can be found and removed. The path check
        // below would show a double slash if either step were left out.
        RetaguardaScreen screen(QStringLiteral("  ") + server.origin() + QStringLiteral("/ "),
                                token);
        awaitTask(screen.state->sendRetaguardaPackage(packageOf("abc"), "id"));

        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, uploadPath);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // value() returns an empty array both for a missing header and for an empty one, so
        // contains() is what proves that a blank token sends no header.
        QCOMPARE(request.headers.contains("x-trasvik-token"), !tokenHeader.isEmpty());
        QCOMPARE(request.headers.value("x-trasvik-token"), tokenHeader);
    }

    // The person leaves the screen while the package is being sent: the upload and the scan
    // still run to their end, the package is deleted, and the screen hears nothing more.
    void screenClosedMidUpload() {
        QTemporaryDir folder;
        // Random bytes hardly compress, so about 309000 bytes still need several chunks after
        // zipping and the upload goes on after the screen is hidden.
        for (const auto &[name, size] : {std::pair{"numaut.dbf", 300000}, {"cademp.dbf", 9000}}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(randomBytes(size));
        }
        ScriptedHttpServer server;
        // The delay keeps the first request open while the screen is already hidden.
        server.enqueueFor(
            uploadPath,
            Answer::json(200, R"({"ok":true})").delayedBy(std::chrono::milliseconds(100)));
        // More answers than the package needs, as its zipped size is not fixed here. They are
        // bound to the upload path, so the spare ones cannot answer the scan.
        for (int i = 0; i < 20; ++i)
            server.enqueueFor(uploadPath, Answer::json(200, R"({"ok":true,"source_dir":"/s"})"));
        server.enqueueFor(retaguardaPath + "scan", Answer::json(200, R"({"ok":true})"));
        RetaguardaScreen screen(server.origin());
        RetaguardaImportPageState &state = *screen.state;
        screen.interaction.folderAnswers.enqueue(folder.path());

        int changesAfterClose = 0;
        QStringList logAtClose;
        // The first upload status hides the screen from inside the signal and copies the log at
        // that moment. Any later signal finds the screen hidden and is counted.
        connect(&state, &RetaguardaImportPageState::changed, this, [&] {
            if (!state.isShown())
                ++changesAfterClose;
            else if (state.readingStatus().startsWith(QStringLiteral("Enviando pacote"))) {
                state.setShown(false);
                logAtClose = state.processLog();
            }
        });
        awaitTask(state.pickDirectory());

        QVERIFY(!logAtClose.isEmpty());
        QCOMPARE(changesAfterClose, 0);
        QCOMPARE(state.processLog(), logAtClose);
        // The reading stays Running because its end is not written into a hidden screen, although
        // the scan request was sent.
        QCOMPARE(state.readingState(), RetaguardaImportPageState::ReadingState::Running);
        QVERIFY(screen.interaction.notifications.isEmpty());
        QVERIFY(endpointsOf(server).contains(QStringLiteral("scan")));
        // cleanup() checks that no package is left.
    }
};

QTEST_GUILESS_MAIN(RetaguardaUploadTest)
#include "RetaguardaUploadTest.moc"
