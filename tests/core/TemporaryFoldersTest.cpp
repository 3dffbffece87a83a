/*
 * Checks that temporary folders left by ended programs are removed while those of running
 * programs, and anything with another name, stay. The cleaning is reached in three ways: directly
 * through removeLeftovers(), in the background as at program start, and as part of create(). One
 * test starts the KilledProgram helper, waits for its "pronto", kills it and lets create() clear
 * what it left. The folder names carry a process id, so the tests use the id of an ended process
 * for leftovers and their own id for folders still in use.
 */
#include "core/TemporaryFolders.h"
#include "core/BackgroundRelease.h"
#include "core/DeadProcess.h"
#include "support/TempPath.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sqlite3.h>

namespace {

// Makes the parent folders first, since QFile does not create them. This lets the lists of paths
// below describe whole folders.
void writeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("dados");
}

// Every entry under `folder`, as relative paths, sorted.
QStringList tree(const QString &folder) {
    QStringList entries;
    QDir dir(folder);
    // Hidden and System widen the listing; on Unix, System also brings in links whose target is
    // missing, which would otherwise go unseen.
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        entries << entry.fileName();
        // A link is listed but not entered, so the contents of its target are not counted under a
        // second name and a link to a parent folder cannot cause endless recursion.
        if (entry.isDir() && !entry.isSymLink())
            for (const QString &inner : tree(entry.absoluteFilePath()))
                entries << entry.fileName() + u'/' + inner;
    }
    entries.sort();
    return entries;
}

// A small SQLite database of `megabytes`, with rows of the size legacy tables hold.
void writeDatabase(const QString &path, int megabytes) {
    // Each row holds 4096 random bytes, so 256 rows make about one megabyte; for 4 megabytes the
    // query inserts 1024 rows.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 QStringLiteral("CREATE TABLE produto (id INTEGER PRIMARY KEY, foto BLOB);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < %1) INSERT INTO produto (foto) "
                                "SELECT randomblob(4096) FROM n;")
                     .arg(megabytes * 256)
                     .toUtf8()
                     .constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The helper is expected beside the test executable, so both must be built into the same folder.
QString killedProgramPath() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/KilledProgram.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/KilledProgram");
#endif
}

} // namespace

class TemporaryFoldersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void processRunning() {
        QVERIFY(temporary_folders::processRunning(QCoreApplication::applicationPid()));
        const qint64 dead = deadProcessId();
        QVERIFY(dead > 0);
        QVERIFY(!temporary_folders::processRunning(dead));
        // Zero and negative numbers name no single process, and POSIX kill() takes them for
        // groups, so they must be answered with false.
        QVERIFY(!temporary_folders::processRunning(0));
        QVERIFY(!temporary_folders::processRunning(-1));
    }

    // The program's own folders of programs that are gone go with all they hold, whatever the
    // names inside (the ZIP writer's and SQLite's temporary files among them); a link inside
    // goes itself, never what it leads to; everything else stays byte for byte.
    void leftoversOfEndedProgramsOnly() {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const QString dead = QString::number(deadProcessId());
        const QString live = QString::number(QCoreApplication::applicationPid());
        const QString root = parent.path() + u'/';
        // The names follow zelto_, a kind, a process id and a suffix of letters and digits. These
        // carry the id of an ended process, so their folders must go with whatever is in them.
        const QStringList removed{
            "zelto_retaguarda_" + dead + "_aB3dE9/retaguarda_base.zip",
            "zelto_caxtor_" + dead + "_Qw12er/caxtor_copia.db",
            "zelto_caxtor_" + dead + "_Qw12er/caxtor_copia.db-journal",
            // the ZIP writer's file while it writes, left by a kill during packing
            "zelto_retaguarda_" + dead + "_Zp01Tm/retaguarda_base.zip.Xy12Ab",
            // names the program does not make itself, a subfolder
            "zelto_retaguarda_" + dead + "_Ab12Cd/notas.txt",
            "zelto_retaguarda_" + dead + "_Ab12Cd/retaguarda_base.zip",
            "zelto_caxtor_" + dead + "_Zz99yy/retaguarda_base.zip",
            "zelto_caxtor_" + dead + "_Yy88xx/interna/caxtor_copia.db",
        };
        const QStringList kept{
            // still at work
            "zelto_retaguarda_" + live + "_x1y2z3/retaguarda_base.zip",
            "zelto_retaguarda_" + live + "_x1y2z3/retaguarda_base.zip.Qq34Rr",
            // names outside the pattern
            "zelto_retaguarda_Kp02Lm/retaguarda_base.zip",
            "zelto_retaguarda_" + dead + "/retaguarda_base.zip",
            "outro_" + dead + "_aB3dE9/retaguarda_base.zip",
            "zelto_retaguarda_" + dead + "_aB3dE9.zip",
            "fora/guardado.txt",
        };
        for (const QString &file : removed + kept)
            writeFile(root + file);
        QStringList removedFolders;
        // Takes the first part of the path: "outro_1_x/a.zip" would give "outro_1_x". The same
        // folder may appear twice, which does no harm to the contains() check below.
        for (const QString &file : removed)
            removedFolders << file.section(u'/', 0, 0);
        // An empty folder has no file for writeFile() to make, so it is created and added to the
        // list separately.
        QVERIFY(QDir(root).mkdir("zelto_caxtor_" + dead + "_vazia1"));
        removedFolders << "zelto_caxtor_" + dead + "_vazia1";
#ifdef Q_OS_UNIX
        // A link of the right name into a folder of the right content is no folder of ours.
        QVERIFY(QFile::link(root + "zelto_retaguarda_" + live + "_x1y2z3",
                            root + "zelto_retaguarda_" + dead + "_Link01"));
        // Links inside a leftover go, and what they lead to stays.
        QVERIFY(QDir(root).mkdir("zelto_caxtor_" + dead + "_Lk01Lk"));
        // The target is in `kept`, so a removal that followed the link would show up in the tree
        // or in the contents read at the end.
        QVERIFY(QFile::link(root + "fora/guardado.txt",
                            root + "zelto_caxtor_" + dead + "_Lk01Lk/caxtor_copia.db"));
        QVERIFY(QFile::link(root + "fora", root + "zelto_caxtor_" + dead + "_Lk01Lk/pasta"));
        removedFolders << "zelto_caxtor_" + dead + "_Lk01Lk";
#endif
        QStringList expected;
        // Taken before the removal: the tree as it stands, less everything under the folders that
        // must go. The link named Link01 was not added to removedFolders, so it is expected to
        // remain.
        for (const QString &entry : tree(root))
            if (!removedFolders.contains(entry.section(u'/', 0, 0)))
                expected << entry;

        temporary_folders::removeLeftovers(root, temporary_folders::allKinds());

        QCOMPARE(tree(root), expected);
        // The tree compares names only; reading the file also shows that the target of the removed
        // link kept its contents.
        QFile keptFile(root + "fora/guardado.txt");
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), QByteArray("dados"));
    }

    // The program killed at each step of packing and of copying leaves its folder with what the
    // step had written; the next folder any run makes clears all of it.
    void killedProgramLeavesNothing_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("left"); // a name the step leaves in the folder
        // The last column is part of a regular expression, hence the escaped dots. During packing
        // the archive still has a further suffix after .zip; once packed it has its plain name.
        QTest::newRow("packing, first entry") << "pack"
                                              << "entry0"
                                              << "retaguarda_base\\.zip\\..+";
        QTest::newRow("packing, second entry") << "pack"
                                               << "entry1"
                                               << "retaguarda_base\\.zip\\..+";
        QTest::newRow("packed") << "pack"
                                << "packed"
                                << "retaguarda_base\\.zip";
        QTest::newRow("copying") << "copy"
                                 << "copying"
                                 << "caxtor_copia\\.db";
        QTest::newRow("copied") << "copy"
                                << "copied"
                                << "caxtor_copia\\.db";
    }

    void killedProgramLeavesNothing() {
        QFETCH(QString, mode);
        QFETCH(QString, step);
        QFETCH(QString, left);
        QTemporaryDir home;
        QTemporaryDir source;
        QVERIFY(home.isValid() && source.isValid());
        // Packing takes a folder as its input and copying takes a database file, so `input` is
        // replaced in the second case.
        QString input = source.path();
        if (mode == "pack") {
            for (const char *name : {"numaut.dbf", "clientes.dbf"}) {
                QFile table(source.filePath(QString::fromLatin1(name)));
                QVERIFY(table.open(QIODevice::WriteOnly));
                table.write(QByteArray(256 << 10, 'x'));
            }
        } else {
            input = source.filePath(QStringLiteral("vorsk_db.db"));
            writeDatabase(input, 4);
        }

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Unix reads TMPDIR and Windows reads TMP or TEMP, so setting the three sends the child's
        // temporary folders into `home` on either system.
        for (const char *name : {"TMPDIR", "TMP", "TEMP"})
            environment.insert(QString::fromLatin1(name), QDir::toNativeSeparators(home.path()));
        child.setProcessEnvironment(environment);
        // The child's errors go to the test's own output, which leaves standard output for the
        // "pronto" line that is read below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(killedProgramPath(), {mode, step, input});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        const QDeadlineTimer deadline(20000);
        // Data may arrive without a full line, so the loop waits again until there is one, the
        // child ends or the 20 seconds are over.
        while (!child.canReadLine() && child.state() == QProcess::Running && !deadline.hasExpired())
            child.waitForReadyRead(int(deadline.remainingTime()));
        QCOMPARE(child.readLine().trimmed(), QByteArray("pronto"));
        // Ends the child without running its destructors, so its folder is left behind.
        child.kill();
        // The child must have ended and been collected before create() runs, because until then
        // its process id still exists.
        QVERIFY(child.waitForFinished(10000));

        const QStringList leftovers = tree(home.path());
        const QRegularExpression leftName(
            QStringLiteral("^zelto_[a-z]+_\\d+_[A-Za-z0-9]+/%1$").arg(left));
        // Confirms that the kill did leave the expected file; without this the test could pass
        // with nothing to clear.
        QVERIFY2(!leftovers.filter(leftName).isEmpty(), qPrintable(leftovers.join(u' ')));

        // Held in an optional so that the override can be ended right after create(), before the
        // checks.
        std::optional<test_support::TempPathOverride> temp(std::in_place, home.path());
        const QString made =
            temporary_folders::create(mode == "pack" ? temporary_folders::retaguardaPackage()
                                                     : temporary_folders::caxtorCopy());
        temp.reset();
        QVERIFY(!made.isEmpty());
        // Just the new, empty folder remains, so the killed child's folder is gone together with
        // its contents.
        QCOMPARE(tree(home.path()), QStringList{QFileInfo(made).fileName()});
    }

    // The program's start clears what ended programs left, with no package or copy made.
    void startClearsLeftovers() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString leftover =
            home.path() + "/zelto_retaguarda_" + QString::number(deadProcessId()) + "_Ab12Cd";
        writeFile(leftover + "/retaguarda_base.zip.a1B2c3");
        {
            // The override ends with this block while the removal may still be running, so the
            // work has to take its path before the call returns.
            test_support::TempPathOverride temp(home.path());
            temporary_folders::removeLeftoversInBackground();
        }
        // Without this wait the tree could be read before the background removal is done.
        waitForBackgroundReleases();
        QCOMPARE(tree(home.path()), QStringList());
    }

    // A new folder carries this process's id, and its making clears what ended programs left.
    void createClearsLeftovers() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        std::optional<test_support::TempPathOverride> temp(std::in_place, home.path());
        const QString leftover =
            home.path() + "/zelto_caxtor_" + QString::number(deadProcessId()) + "_Ab12Cd";
        writeFile(leftover + "/caxtor_copia.db");

        // Asks for a package folder while the leftover is a copy folder, which shows that making
        // one kind also clears the other.
        const QString made = temporary_folders::create(temporary_folders::retaguardaPackage());
        temp.reset();

        QVERIFY(!made.isEmpty());
        QVERIFY2(
            QFileInfo(made).fileName().startsWith(
                "zelto_retaguarda_" + QString::number(QCoreApplication::applicationPid()) + "_"),
            qPrintable(made));
        // Both sides are made canonical because the temporary folder may itself be reached through
        // a link. The section from 0 to -2 drops the last part of the path and leaves the parent.
        QCOMPARE(QDir(made).canonicalPath().section(u'/', 0, -2),
                 QDir(home.path()).canonicalPath());
        QVERIFY(QDir(made).isEmpty());
        QVERIFY(!QFileInfo::exists(leftover));
    }
};

QTEST_GUILESS_MAIN(TemporaryFoldersTest)
#include "TemporaryFoldersTest.moc"
