/*
 * Checks the steps before packing: which files of a folder are chosen, which folders and items are
 * refused, and how sizes and upload ids are written. Each probe test builds a real temporary
 * folder, calls retaguardaFilesToUpload() and compares full paths in order, or the exact failure
 * text. Expected names depend on whether the file system ignores case, which namesIgnoreCase()
 * finds out by trying. The last two tables pin pure text results.
 */
#include "backoffice_import/FormatBytes.h"
#include "backoffice_import/RetaguardaFiles.h"
#include "service/Failure.h"
#include "support/FifoFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Leaves a one-byte file, or reopens the existing one where the name differs only in case. A
// failure here is recorded, but the calling test goes on.
void touch(const QString &path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

// Where names ignore case, a second spelling of a name is the same file.
bool namesIgnoreCase(const QString &folder) {
    // Tried in the very folder under test, since case handling belongs to the file system and not
    // just to the platform. The probe file is removed again before the folder is read.
    touch(folder + QStringLiteral("/case.probe"));
    const bool same = QFile::exists(folder + QStringLiteral("/CASE.PROBE"));
    QFile::remove(folder + QStringLiteral("/case.probe"));
    return same;
}

} // namespace

class PackageFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both outcomes are spelled out: where case matters, the result keeps the spelling found on
    // disk (titulo.DBF); where it does not, the lower-case name is expected.
    void probe_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("expectedIgnoringCase");

        // Table order then extension order, whatever order the files were made in; names that
        // are not table files are never taken.
        QTest::newRow("tables, memo files and strangers")
            << QStringList{"titulo.DBF", "produtos.FPT", "produtos.dbf", "numaut.AND",
                           "mprod.dbt",  "readme.txt",   "extra.dbf",    "produtos.bak"}
            << QStringList{"numaut.AND", "produtos.dbf", "produtos.FPT", "mprod.dbt", "titulo.DBF"}
            << QStringList{"numaut.and", "produtos.dbf", "produtos.fpt", "mprod.dbt", "titulo.dbf"};
        // Both spellings exist as two files here: one lower-cased path, so one entry.
        QTest::newRow("both cases of one name")
            << QStringList{"cademp.AND", "cademp.and", "clientes.DBF", "clientes.dbf"}
            << QStringList{"cademp.and", "clientes.dbf"}
            << QStringList{"cademp.and", "clientes.dbf"};
        // A memo file is taken even when its table is absent.
        QTest::newRow("memo files only") << QStringList{"produtos.fpt", "clientes.DBT"}
                                         << QStringList{"produtos.fpt", "clientes.DBT"}
                                         << QStringList{"produtos.fpt", "clientes.dbt"};
        // Nothing to upload is an empty list and not a failure; the caller has to deal with it.
        QTest::newRow("empty folder") << QStringList{} << QStringList{} << QStringList{};
        // Upper-case table names are found only where names ignore case.
        QTest::newRow("only strangers")
            << QStringList{"PRODUTOS.dbf", "produtos.dbf.old", "notes.txt"} << QStringList{}
            << QStringList{"produtos.dbf"};
    }

    // The lists are compared as they are, without sorting, so a change in table or extension order
    // fails here.
    void probe() {
        QFETCH(QStringList, present);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, expectedIgnoringCase);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString &name : present)
            touch(folder.filePath(name));
        const QStringList &wanted =
            namesIgnoreCase(folder.path()) ? expectedIgnoringCase : expected;

        QStringList expectedPaths;
        for (const QString &name : wanted)
            expectedPaths.append(joinLocalPath(folder.path(), name));
        QCOMPARE(retaguardaFilesToUpload(folder.path()), expectedPaths);
    }

    // The folder text is kept as given: a trailing separator stays in every path.
    void probeKeepsFolderText() {
        // Joining an empty name gives the folder with its separator at the end, the form a user
        // may well type.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        touch(folder.filePath(QStringLiteral("grupos.dbf")));
        const QString withSeparator = joinLocalPath(folder.path(), QString());
        QCOMPARE(retaguardaFilesToUpload(withSeparator),
                 QStringList{joinLocalPath(withSeparator, QStringLiteral("grupos.dbf"))});
    }

    // Both rows expect the same text: a path that is a file counts as a folder not found.
    void probeRefusesWhatIsNotAFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "nowhere";
        QTest::newRow("a file") << "produtos.dbf";
    }

    // produtos.dbf is made for both rows; only the second one passes it off as the folder.
    void probeRefusesWhatIsNotAFolder() {
        QFETCH(QString, name);
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        touch(parent.filePath(QStringLiteral("produtos.dbf")));
        const QString folder = parent.filePath(name);
        try {
            retaguardaFilesToUpload(folder);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: Pasta local nao encontrada: ") + folder);
        }
    }

    // Only the folder's own regular files go into the package: a link (wherever it leads, inside
    // the folder too), a FIFO or a folder under a table's name stops the reading with a text
    // that names it, before anything is read or sent.
    void probeRefusesWhatIsNotAPlainFile_data() {
        // A link gets its own text, with advice to copy the file, whatever its target. The
        // dangling row matters because an ordinary existence test follows the link and reports
        // nothing there: the file would be left out silently instead of being refused.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        const QString link = QStringLiteral(
            "Exception: O arquivo clientes.dbf da pasta e um atalho (link) para outro lugar; so "
            "vao no pacote arquivos comuns da propria pasta. Copie o arquivo para a pasta e tente "
            "de novo.");
        const QString special = QStringLiteral(
            "Exception: O item clientes.dbf da pasta nao e um arquivo comum (e uma pasta, um "
            "dispositivo ou uma fila); so vao no pacote arquivos comuns da propria pasta.");
        QTest::newRow("link to a file outside") << "outside" << link;
        QTest::newRow("link to a file inside") << "inside" << link;
        QTest::newRow("link to nothing") << "dangling" << link;
        QTest::newRow("FIFO") << "fifo" << special;
        QTest::newRow("folder") << "folder" << special;
    }

    void probeRefusesWhatIsNotAPlainFile() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QTemporaryDir outside;
        QVERIFY(folder.isValid() && outside.isValid());
        // A good table stands beside the bad item, so the test shows that one bad item stops the
        // whole reading and is not just skipped.
        touch(folder.filePath(QStringLiteral("produtos.dbf")));
        touch(outside.filePath(QStringLiteral("shadow")));
        const QString path = folder.filePath(QStringLiteral("clientes.dbf"));
        // Owns the FIFO until the end of the test, so it is still there when the folder is read.
        std::unique_ptr<test_support::FifoFixture> fifo;
        bool made = false;
#ifndef Q_OS_WIN // QFile::link makes a shell shortcut there, and FIFOs do not exist
        // Compiled out on Windows, where made stays false for these kinds; of the five rows only
        // the folder one runs there.
        if (kind == "outside")
            made = QFile::link(outside.filePath(QStringLiteral("shadow")), path);
        else if (kind == "inside")
            made = QFile::link(folder.filePath(QStringLiteral("produtos.dbf")), path);
        else if (kind == "dangling")
            made = QFile::link(outside.filePath(QStringLiteral("nada")), path);
        else if (kind == "fifo")
            made = (fifo = std::make_unique<test_support::FifoFixture>(path))->supported();
#endif
        if (kind == "folder")
            made = QDir(folder.path()).mkdir(QStringLiteral("clientes.dbf"));
        // A fixture that could not be made skips the row, since a plain folder would give no
        // failure and look like a bug.
        if (!made)
            QSKIP("This system cannot make this fixture.");

        try {
            retaguardaFilesToUpload(folder.path());
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(), expected);
        }
    }

    void formatBytesTable_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("largest in bytes") << qint64(1023) << "1023 bytes";
        QTest::newRow("one KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("KB with a fraction") << qint64(1536) << "1.5 KB";
        // The unit is chosen from the exact byte count and rounding comes after: 1048575 is below
        // 1 MB, so it stays in KB, and 1023.999 prints as 1024.0.
        QTest::newRow("largest in KB rounds up") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.0 MB";
        // 52429 bytes are just over 0.05 MB, so 300.05 rounds up to 300.1; one byte less would
        // fall just under the half.
        QTest::newRow("MB") << qint64(314572800 + 52429) << "300.1 MB";
        QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB";
        // GB has two decimals where KB and MB have one: 5905580032 / 1073741824 is exactly 5.5,
        // printed as 5.50.
        QTest::newRow("GB with two decimals") << qint64(5905580032) << "5.50 GB";
    }

    void formatBytesTable() {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        // A decimal comma locale must not change the separator.
        const QLocale previous;
        // With this default, locale-aware formatting would write 1,5 KB.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        const QString text = formatBytes(bytes);
        // Restored before the comparison, because a failed QCOMPARE returns at once and would
        // leave the Brazilian default to the tests that follow.
        QLocale::setDefault(previous);
        QCOMPARE(text, expected);
    }

    void uploadId_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QString>("expected");
        // The expected ids are fixed values of 24 hexadecimal digits. Any change in how the three
        // inputs are encoded or combined breaks them, even if the new ids are just as unique.
        QTest::newRow("windows folder")
            << "ana.souza"
            << "C:\\CLI\\IMPORTAR" << qint64(1700000000123) << "7c94de4822caa4c5702b9325";
        // Covers a user name outside ASCII, a trailing slash that must count as part of the
        // folder, and a time of zero, which is a valid input.
        QTest::newRow("utf-8 name, folder unchanged, zero time")
            << QString::fromUtf8("Jos\xC3\xA9") << "/home/jo/base/" << qint64(0)
            << "c6a19f6cb48919fc156c1139";
    }

    // The time is passed in and not read from the clock, which is what makes the result
    // repeatable: same user, folder and milliseconds, same id.
    void uploadId() {
        QFETCH(QString, user);
        QFETCH(QString, folder);
        QFETCH(qint64, msecs);
        QFETCH(QString, expected);
        QCOMPARE(retaguardaUploadId(user, folder, msecs), expected);
    }
};

QTEST_GUILESS_MAIN(PackageFilesTest)
#include "PackageFilesTest.moc"
