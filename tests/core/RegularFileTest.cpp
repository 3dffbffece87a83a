/*
 * Checks how a path is classified by fileKind() and that openRegularFile() gives the same answer
 * and opens nothing but a regular file. The table in kinds_data() pairs each fixture with both
 * ways of treating links; kinds() builds the fixture in temporary folders and asks both functions
 * about it. A separate test covers a regular file whose permissions refuse reading.
 */
#include "core/RegularFile.h"
#include "support/FifoFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Lets the enum travel through the QVariant-based columns of the test table. The macro specialises
// a template, so it must stand at global scope, which is also why Fixture is declared to it after
// the unnamed namespace closes.
Q_DECLARE_METATYPE(FileKind)
Q_DECLARE_METATYPE(Links)

namespace {

enum class Fixture { Regular, LinkToFile, DanglingLink, LinkToFifo, Fifo, Directory, Missing };

void writeFile(const QString &path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("dados");
}

} // namespace

Q_DECLARE_METATYPE(Fixture)

class RegularFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What is found at a path, and that only a regular file is ever opened; a FIFO neither
    // blocks the check nor the open.
    void kinds_data() {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<Links>("links");
        QTest::addColumn<FileKind>("expected");
        // Adds two rows for a fixture, one following links and one refusing them. The expectations
        // differ only for the link fixtures: a dangling link is Missing when followed, since its
        // target is not there, but Link when refused.
        const auto both = [](const char *name, Fixture fixture, FileKind follow, FileKind refuse) {
            QTest::addRow("%s, followed", name) << fixture << Links::Follow << follow;
            QTest::addRow("%s, refused", name) << fixture << Links::Refuse << refuse;
        };
        both("regular file", Fixture::Regular, FileKind::Regular, FileKind::Regular);
        both("link to a file outside", Fixture::LinkToFile, FileKind::Regular, FileKind::Link);
        both("dangling link", Fixture::DanglingLink, FileKind::Missing, FileKind::Link);
        both("link to a FIFO", Fixture::LinkToFifo, FileKind::Special, FileKind::Link);
        both("FIFO", Fixture::Fifo, FileKind::Special, FileKind::Special);
        both("directory", Fixture::Directory, FileKind::Directory, FileKind::Directory);
        both("missing", Fixture::Missing, FileKind::Missing, FileKind::Missing);
    }

    void kinds() {
        QFETCH(Fixture, fixture);
        QFETCH(Links, links);
        QFETCH(FileKind, expected);
        QTemporaryDir inside;
        // Holds the targets of the links, so that a link in `inside` leads out of its own folder.
        QTemporaryDir outside;
        QVERIFY(inside.isValid() && outside.isValid());
        const QString path = inside.filePath(QStringLiteral("clientes.dbf"));
        const QString secret = outside.filePath(QStringLiteral("segredo"));
        writeFile(secret);

        // Lives until the end of the test, because released() is asked only after the check and
        // the open have been tried.
        std::unique_ptr<test_support::FifoFixture> fifo;
        const auto makeFifo = [&](const QString &at) {
            fifo = std::make_unique<test_support::FifoFixture>(at);
            return fifo->supported();
        };
        bool made = true;
#ifdef Q_OS_WIN
        // QFile::link makes a shell shortcut there, a plain file; real links need a privilege.
        made = fixture == Fixture::Regular || fixture == Fixture::Directory ||
               fixture == Fixture::Missing;
        // Governs the whole switch below: on Windows a fixture that cannot be made there is passed
        // over and the test skips.
        if (made)
#endif
            switch (fixture) {
            case Fixture::Regular:
                writeFile(path);
                break;
            case Fixture::LinkToFile:
                made = QFile::link(secret, path);
                break;
            case Fixture::DanglingLink:
                made = QFile::link(outside.filePath(QStringLiteral("nada")), path);
                break;
            case Fixture::LinkToFifo:
                // The FIFO must be made first; where it is not supported, no link is attempted and
                // the row is skipped.
                made = makeFifo(outside.filePath(QStringLiteral("fila"))) &&
                       QFile::link(outside.filePath(QStringLiteral("fila")), path);
                break;
            case Fixture::Fifo:
                made = makeFifo(path);
                break;
            case Fixture::Directory:
                made = QDir(inside.path()).mkdir(QStringLiteral("clientes.dbf"));
                break;
            case Fixture::Missing:
                break;
            }
        if (!made)
            QSKIP("This system cannot make this fixture (links need a privilege on Windows).");

        QCOMPARE(fileKind(path, links), expected);
        QFile file;
        QString error;
        QCOMPARE(openRegularFile(file, path, links, QIODevice::ReadOnly, &error), expected);
        // For the other kinds the QFile must stay closed, so a caller can rely on isOpen() as well
        // as on the returned kind.
        QCOMPARE(file.isOpen(), expected == FileKind::Regular);
        if (file.isOpen())
            QCOMPARE(file.readAll(), QByteArray("dados"));
        // Missing, Link, Special and Directory are answers rather than errors, so the message
        // stays empty for them. It is filled in the test below, where a regular file fails to
        // open.
        QVERIFY(error.isEmpty());
        if (fifo)
            QVERIFY2(!fifo->released(), "the open waited on the FIFO");
    }

    void unreadableRegularFile() {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0)
            QSKIP("Permissions do not hold for root.");
#endif
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("produtos.dbf"));
        writeFile(path);
        // Leaves the owner write permission alone, so the file is still found as regular but
        // opening it for reading should fail.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        // Tries a plain open first, because some systems let the owner read regardless, and the
        // expectation below would not hold there.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("This file system does not refuse reading here.");
        QFile file;
        QString error;
        QCOMPARE(openRegularFile(file, path, Links::Refuse, QIODevice::ReadOnly, &error),
                 FileKind::Unreadable);
        QVERIFY(!error.isEmpty());
        QVERIFY(!file.isOpen());
    }
};

QTEST_GUILESS_MAIN(RegularFileTest)
#include "RegularFileTest.moc"
