/*
 * Drives the packing code end to end: known files go into a ZIP and are read back through libzip,
 * and the finished package is read in pieces for sending. fixtureFiles() is the shared reference:
 * writeFixture() puts it on disk, verifyArchive() compares an archive with it, and the list
 * position ties a file to its date and to its progress index. TemporaryHome redirects the
 * temporary directory, so a test can demand that nothing is left there after a delete or a
 * failure. Failures are forced from inside the progress callback, which changes a source file
 * while the archive is being written.
 */
#include "backoffice_import/PackageArchive.h"
#include "backoffice_import/PackageChunks.h"
#include "backoffice_import/RetaguardaFiles.h"
#include "backoffice_import/RetaguardaPackage.h"
#include "core/DeadProcess.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/FifoFixture.h"
#include "support/TempPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <zip.h>

namespace {

// Fixed-width records padded with blanks, as the legacy tables are.
QByteArray tableBytes(qint64 size) {
    // A record takes 37 to 59 bytes, because the blank run is state % 23 long. The loop stops at
    // the first size that reaches the request, so the overshoot is at most 58 bytes and fits the
    // 128 reserved.
    QByteArray bytes;
    bytes.reserve(size + 128);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bytes in
    // every run and on every platform. verifyArchive() depends on that only within a run, but a
    // failure can be repeated.
    quint32 state = 12345;
    for (int row = 0; bytes.size() < size; ++row) {
        state = state * 1103515245u + 12345u;
        bytes += QStringLiteral(" %1PRODUTO %2%3UN %4")
                     .arg(row, 8, 10, QLatin1Char('0'))
                     .arg(state % 5000, 5, 10, QLatin1Char('0'))
                     .arg(QString(int(state % 23), QLatin1Char(' ')))
                     .arg(double(state % 100000) / 100.0, 12, 'f', 2)
                     .toLatin1();
    }
    // Cuts the last record short so the size is exact to the byte; the piece boundaries in
    // fixtureFiles() count on it.
    bytes.truncate(size);
    return bytes;
}

// Bytes that do not compress.
QByteArray noiseBytes(qint64 size) {
    QByteArray bytes(size, '\0');
    // The seed must not be zero: shifts and XORs of zero stay zero, and the output would then be
    // one long run that compresses very well.
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (char &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Takes bits 24 to 31 of the state, one byte for each step.
        byte = char(state >> 24);
    }
    return bytes;
}

// One source file as it should come out of the archive: the bare name, without folder, and the
// full content.
struct FixtureFile {
    QString name;
    QByteArray bytes;
};

// A legacy folder whose files exercise every piece boundary: several pieces with a short last
// one, exactly one piece, an empty file, incompressible bytes.
const QList<FixtureFile> &fixtureFiles() {
    // Built once and shared by reference. The order is part of the contract: the tests expect
    // entries and callbacks in it, and the last file is the one removed or swapped during packing.
    // With pieces of 1 MiB, produtos.dbf has 2,621,517 bytes and makes three pieces: two full ones
    // and one of 524,365. With 4096 it makes 640 full pieces and one of 77 bytes.
    static const QList<FixtureFile> files{
        {QStringLiteral("numaut.AND"), tableBytes(700)},
        {QStringLiteral("produtos.dbf"), tableBytes(2 * (1 << 20) + 512 * 1024 + 77)},
        {QStringLiteral("produtos.fpt"), noiseBytes(300 * 1024)},
        {QStringLiteral("grupos.dbf"), tableBytes(1 << 20)},
        {QStringLiteral("mcaixa.dbf"), QByteArray()}};
    return files;
}

// Even seconds: ZIP times have a two-second resolution.
QDateTime fixtureTime(int index) {
    // Each file gets its own date, so mixed-up entries show. Index 0 gives 4 March 05:06:08 and
    // index 4 gives 8 March 05:06:16; adding 2 for each index keeps the seconds even.
    return QDateTime(QDate(2021, 3, 4 + index), QTime(5, 6, 8 + 2 * index));
}

// Returns the paths in fixtureFiles() order. It stops the program with qFatal, since the QVERIFY
// macros leave with a plain return and cannot be used in a function that returns a value.
QStringList writeFixture(const QString &folder) {
    QStringList paths;
    const QList<FixtureFile> &files = fixtureFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = joinLocalPath(folder, files[i].name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(files[i].bytes) != files[i].bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        // Flushed first: a later write would date the file now.
        if (!file.flush() || !file.setFileTime(fixtureTime(i), QFileDevice::FileModificationTime))
            qFatal("cannot date %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

// What libzip reports for one entry, copied out so that it outlives the archive handle.
struct ArchiveEntry {
    QString name;
    quint16 method = 0;
    QDateTime modified;
    QByteArray bytes;
};

// Reads every entry back through the archive library, which also checks each CRC and that the
// local headers agree with the central directory.
QList<ArchiveEntry> readArchive(const QString &path) {
    int code = 0;
    // ZIP_CHECKCONS asks for the stricter check of the archive's structure at opening, so an
    // inconsistent file ends here with an error code instead of being read.
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        qFatal("cannot open %s: error %d", qPrintable(path), code);
    QList<ArchiveEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        ArchiveEntry entry;
        // The name in stat belongs to the open archive, so it is copied before zip_close().
        entry.name = QString::fromUtf8(stat.name);
        entry.method = stat.comp_method;
        entry.modified = QDateTime::fromSecsSinceEpoch(stat.mtime);
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            qFatal("cannot open entry %s", stat.name);
        char buffer[65536];
        zip_int64_t got = 0;
        // zip_fread gives 0 at the end of the entry and a negative value on an error. A CRC
        // mismatch comes up as such an error at the end of the data, which is why the loop must
        // run until it gets no more bytes and the sign is looked at afterwards.
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            entry.bytes.append(buffer, qsizetype(got));
        if (got < 0)
            qFatal("cannot read entry %s: %s", stat.name, zip_file_strerror(file));
        zip_fclose(file);
        entries.append(entry);
    }
    zip_close(archive);
    return entries;
}

// A failed check returns from this helper only: Qt records the failure, but the calling test goes
// on with its next line.
void verifyArchive(const QString &path) {
    const QList<ArchiveEntry> entries = readArchive(path);
    const QList<FixtureFile> &files = fixtureFiles();
    // Must come before the loop, which indexes entries by the positions of the fixture.
    QCOMPARE(entries.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(entries[i].name, files[i].name);
        // Deflate is expected for all entries, the empty file and the incompressible one included;
        // storing them unpacked would fail here.
        QCOMPARE(entries[i].method, quint16(ZIP_CM_DEFLATE));
        QCOMPARE(entries[i].modified, fixtureTime(i));
        // Compared as a bool, so a mismatch prints the file's name and not megabytes of content.
        QVERIFY2(entries[i].bytes == files[i].bytes, qPrintable(files[i].name));
    }
}

// Points the system's temporary directory at a folder of the test's own while it lives.
class TemporaryHome {
public:
    QString path() const { return m_home.path(); }
    // Hidden names are listed too, so a leftover that starts with a dot also counts.
    QStringList entries() const {
        return QDir(m_home.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    // Declared before m_override on purpose: members are built in this order, so the folder exists
    // when its path is handed over, and they are destroyed in reverse, so the override ends before
    // the folder is deleted.
    QTemporaryDir m_home;
    test_support::TempPathOverride m_override{m_home.path()};
};

} // namespace

class PackageArchiveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pieces finish out of order on several threads and go back in order.
    void archiveRoundTrip_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<qint64>("pieceSize");
        QTest::newRow("one thread, default pieces") << 1 << qint64(1 << 20);
        QTest::newRow("three threads, 4 KiB pieces") << 3 << qint64(4096);
        // Deflate can refer back up to 32 KiB, so with 1000 bytes a piece its window spans many
        // earlier pieces.
        QTest::newRow("two threads, pieces smaller than the dictionary") << 2 << qint64(1000);
    }

    void archiveRoundTrip() {
        QFETCH(int, threads);
        QFETCH(qint64, pieceSize);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList files = writeFixture(folder.path());
        const QString path = folder.filePath(QStringLiteral("out.zip"));
        // Filled without a lock, so the test counts on the callback not running on two threads at
        // once.
        QList<int> started;
        PackageArchiveOptions options;
        options.threads = threads;
        options.pieceSize = pieceSize;
        writePackageArchive(
            path, files, [&](int index) { started.append(index); }, options);
        // One call for each file, in list order, whatever the number of threads; the empty file
        // gets its call as well.
        QCOMPARE(started, (QList<int>{0, 1, 2, 3, 4}));
        verifyArchive(path);
    }

    void createPackage() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList files = writeFixture(folder.path());
        // Made after the source folder, which therefore lies outside it: whatever shows up in home
        // comes from the packing or from this test.
        TemporaryHome home;
        // The package of a program that was ended during an upload goes with the next one.
        const QString leftover =
            home.path() + "/zelto_retaguarda_" + QString::number(deadProcessId()) + "_Ab12Cd";
        // The leftover holds a file, so removing it takes a recursive delete and not a plain
        // rmdir.
        QVERIFY(QDir().mkpath(leftover));
        QFile left(leftover + "/retaguarda_base.zip");
        QVERIFY(left.open(QIODevice::WriteOnly) && left.write("PK") == 2);
        left.close();

        QStringList calls;
        bool offLoop = false;
        const RetaguardaPackage package = test_support::awaitTask(
            createRetaguardaPackage(files, [&](int index, int count, const QString &bareName) {
                calls.append(QStringLiteral("%1/%2 %3").arg(index).arg(count).arg(bareName));
                // Sticky: one call away from the test object's own thread is enough to fail the
                // check after the loop of callbacks, even if later calls are on the right one.
                offLoop = offLoop || QThread::currentThread() != thread();
            }));

        QCOMPARE(calls, (QStringList{"0/5 numaut.AND", "1/5 produtos.dbf", "2/5 produtos.fpt",
                                     "3/5 grupos.dbf", "4/5 mcaixa.dbf"}));
        QVERIFY(!offLoop);
        const QFileInfo directory(package.directory);
        // The underscore after the process id belongs to the check: without it, a folder made for
        // process 123 would pass for process 12.
        QVERIFY2(
            directory.fileName().startsWith(
                "zelto_retaguarda_" + QString::number(QCoreApplication::applicationPid()) + "_"),
            qPrintable(package.directory));
        QVERIFY(!QFileInfo::exists(leftover));
        // Canonical paths on both sides, because the temporary directory may be reached through a
        // symbolic link.
        QCOMPARE(directory.absoluteDir().canonicalPath(), QDir(home.path()).canonicalPath());
        QCOMPARE(package.path, joinLocalPath(package.directory, "retaguarda_base.zip"));
        QCOMPARE(package.size, QFileInfo(package.path).size());
        verifyArchive(package.path);

        deleteRetaguardaPackage(package);
        QVERIFY(!QFileInfo::exists(package.path));
        QVERIFY(!QFileInfo::exists(package.directory));
        // Deleting twice, or deleting a package that was never made, must do nothing and not
        // throw, so callers may clean up without keeping track.
        deleteRetaguardaPackage(package);
        deleteRetaguardaPackage(RetaguardaPackage{});
        QVERIFY(home.entries().isEmpty());
    }

    // A file gone before packing, and one that goes while the package is being written: a clear
    // text, and nothing left behind.
    void unreadableFile() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList files = writeFixture(folder.path());
        TemporaryHome home;

        const QString missing = joinLocalPath(folder.path(), QStringLiteral("estoque.dbf"));
        try {
            // The missing file comes last, after five good ones, yet no package directory may stay
            // behind.
            test_support::awaitTask(createRetaguardaPackage(files + QStringList{missing}, {}));
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: Nao foi possivel ler o arquivo %1: arquivo nao "
                                    "encontrado")
                         .arg(QDir::toNativeSeparators(missing)));
        }
        QCOMPARE(home.entries(), QStringList{});

        // Small pieces keep the reading behind the first entry, so the last file is opened only
        // after it was removed.
        const QString path = joinLocalPath(home.path(), QStringLiteral("out.zip"));
        PackageArchiveOptions options;
        options.threads = 2;
        options.pieceSize = 4096;
        // Runs while the first file is being announced, long before the last one is due.
        const auto removeLast = [&](int index) {
            if (index == 0)
                QFile::remove(files.last());
        };
        try {
            writePackageArchive(path, files, removeLast, options);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            // Only the start is compared, as the reason that follows is left open here.
            QVERIFY2(failure.displayText().startsWith(
                         QStringLiteral("Exception: Nao foi possivel ler o arquivo %1: ")
                             .arg(QDir::toNativeSeparators(files.last()))),
                     qPrintable(failure.displayText()));
        }
        // Covers the half-written out.zip, which the failing call has to remove by itself.
        QCOMPARE(home.entries(), QStringList{});
    }

    // A table file swapped after the folder was probed, for a link to a file outside it or for
    // a FIFO: the open refuses it (neither read nor waited on) and nothing is left behind.
    void fileSwappedWhilePacking_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link") << false << "e um atalho (link) para outro lugar";
        QTest::newRow("FIFO") << true << "nao e um arquivo comum";
    }

    void fileSwappedWhilePacking() {
#ifdef Q_OS_WIN
        QSKIP("Links need a privilege there, and FIFOs do not exist.");
#else
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QTemporaryDir outside;
        QVERIFY(folder.isValid() && outside.isValid());
        const QStringList files = writeFixture(folder.path());
        const QString secret = outside.filePath(QStringLiteral("shadow"));
        QFile secretFile(secret);
        QVERIFY(secretFile.open(QIODevice::WriteOnly) && secretFile.write("root:x:0:0") > 0);
        secretFile.close();
        TemporaryHome home;

        // Declared outside the callback so that the FIFO stays alive until after the packing and
        // can be asked whether it was waited on.
        std::unique_ptr<test_support::FifoFixture> queue;
        bool swapped = false;
        const auto swapLast = [&](int index) {
            if (index != 0)
                return;
            // The name has to be free first: neither a link nor a FIFO can be created over an
            // existing file.
            QFile::remove(files.last());
            if (fifo)
                swapped = (queue = std::make_unique<test_support::FifoFixture>(files.last()))
                              ->supported();
            else
                swapped = QFile::link(secret, files.last());
        };
        // Small pieces keep the reading behind the first entry, so the last file is opened only
        // after it was swapped.
        PackageArchiveOptions options;
        options.threads = 2;
        options.pieceSize = 4096;
        const QString path = joinLocalPath(home.path(), QStringLiteral("out.zip"));
        try {
            writePackageArchive(path, files, swapLast, options);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: Nao foi possivel ler o arquivo %1: %2")
                         .arg(QDir::toNativeSeparators(files.last()), reason));
        }
        // Checked here and not in the callback, where a failed QVERIFY would only leave the
        // lambda. It proves that the failure above came from the swapped file.
        QVERIFY(swapped);
        // In the link row no FIFO was made and the pointer is null.
        if (queue)
            QVERIFY2(!queue->released(), "the packing waited on the FIFO");
        QCOMPARE(home.entries(), QStringList{});
#endif
    }

    void emptyPackage() {
        TemporaryHome home;
        const RetaguardaPackage package = test_support::awaitTask(createRetaguardaPackage({}, {}));
        // 22 bytes is a ZIP with no entries: just the end of central directory record, without a
        // comment.
        QCOMPARE(package.size, qint64(22));
        QVERIFY(readArchive(package.path).isEmpty());
        deleteRetaguardaPackage(package);
        QCOMPARE(home.entries(), QStringList{});
    }

    void chunkReader_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("pieces");
        QTest::newRow("empty") << qint64(0) << QList<qint64>{};
        QTest::newRow("one byte") << qint64(1) << QList<qint64>{1};
        QTest::newRow("exactly one piece") << qint64(131072) << QList<qint64>{131072};
        // The piece size is 128 KiB, 131072 bytes: 131073 gives one full piece and a last one of a
        // single byte, while an exact multiple must not add an empty piece.
        QTest::newRow("one byte more") << qint64(131073) << QList<qint64>{131072, 1};
        QTest::newRow("two pieces and a bit")
            << qint64(2 * 131072 + 5) << QList<qint64>{131072, 131072, 5};
    }

    void chunkReader() {
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, pieces);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("retaguarda_base.zip"));
        const QByteArray bytes = noiseBytes(size);
        {
            // The inner block closes the file, which writes out buffered bytes, before the reader
            // opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        PackageChunkReader reader(path);
        QCOMPARE(reader.size(), size);
        QList<qint64> got;
        QByteArray joined;
        qint64 offset = 0;
        while (!reader.atEnd()) {
            QCOMPARE(reader.offset(), offset);
            const QByteArray piece = reader.read();
            // Also keeps the loop from running forever if the reader stopped advancing short of
            // the end.
            QVERIFY(!piece.isEmpty());
            got.append(piece.size());
            joined += piece;
            offset += piece.size();
        }
        QCOMPARE(got, pieces);
        QVERIFY(joined == bytes);
        // Reading past the end gives an empty piece each time, without a throw, and leaves the
        // offset at the size.
        QVERIFY(reader.read().isEmpty());
        QVERIFY(reader.read().isEmpty());
        QCOMPARE(reader.offset(), size);
    }

    void chunkReaderOfMissingPackage() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("gone.zip"));
        // The constructor itself must throw, so a reader that exists has a package it could open.
        QVERIFY_THROWS_EXCEPTION(Failure, PackageChunkReader{path});
    }
};

// Runs on a QCoreApplication, with no need for a display.
QTEST_GUILESS_MAIN(PackageArchiveTest)
#include "PackageArchiveTest.moc"
