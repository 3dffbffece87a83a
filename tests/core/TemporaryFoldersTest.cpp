#include "core/TemporaryFolders.h"
#include "core/DeadProcess.h"
#include "support/TempPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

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
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        entries << entry.fileName();
        if (entry.isDir() && !entry.isSymLink())
            for (const QString &inner : tree(entry.absoluteFilePath()))
                entries << entry.fileName() + u'/' + inner;
    }
    entries.sort();
    return entries;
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
        QVERIFY(!temporary_folders::processRunning(0));
        QVERIFY(!temporary_folders::processRunning(-1));
    }

    // Only the program's own folders of programs that are gone, holding only its own files,
    // are removed; everything else stays byte for byte.
    void leftoversOfEndedProgramsOnly() {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const QString dead = QString::number(deadProcessId());
        const QString live = QString::number(QCoreApplication::applicationPid());
        const QString root = parent.path() + u'/';
        const QStringList removed{
            "zelto_retaguarda_" + dead + "_aB3dE9/retaguarda_base.zip",
            "zelto_caxtor_" + dead + "_Qw12er/caxtor_copia.db",
            "zelto_caxtor_" + dead + "_Qw12er/caxtor_copia.db-journal",
        };
        const QStringList kept{
            // still at work
            "zelto_retaguarda_" + live + "_x1y2z3/retaguarda_base.zip",
            // a file the program does not make
            "zelto_retaguarda_" + dead + "_Ab12Cd/notas.txt",
            "zelto_retaguarda_" + dead + "_Ab12Cd/retaguarda_base.zip",
            // another kind's file, a subfolder
            "zelto_caxtor_" + dead + "_Zz99yy/retaguarda_base.zip",
            "zelto_caxtor_" + dead + "_Yy88xx/interna/caxtor_copia.db",
            // names outside the pattern
            "zelto_retaguarda_Kp02Lm/retaguarda_base.zip",
            "zelto_retaguarda_" + dead + "/retaguarda_base.zip",
            "outro_" + dead + "_aB3dE9/retaguarda_base.zip",
            "zelto_retaguarda_" + dead + "_aB3dE9.zip",
        };
        for (const QString &file : removed + kept)
            writeFile(root + file);
        QVERIFY(QDir(root).mkdir("zelto_caxtor_" + dead + "_vazia1")); // empty: removed too
#ifdef Q_OS_UNIX
        // A link of the right name into a folder of the right content is no folder of ours.
        QVERIFY(QFile::link(root + "zelto_retaguarda_" + live + "_x1y2z3",
                            root + "zelto_retaguarda_" + dead + "_Link01"));
#endif
        QStringList expected = tree(root);
        for (const QString &file : removed) {
            expected.removeAll(file);
            expected.removeAll(file.section(u'/', 0, 0));
        }
        expected.removeAll("zelto_caxtor_" + dead + "_vazia1");

        temporary_folders::removeLeftovers(root, temporary_folders::allKinds());

        QCOMPARE(tree(root), expected);
    }

    // A new folder carries this process's id, and its making clears what ended programs left.
    void createClearsLeftovers() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        std::optional<test_support::TempPathOverride> temp(std::in_place, home.path());
        const QString leftover =
            home.path() + "/zelto_caxtor_" + QString::number(deadProcessId()) + "_Ab12Cd";
        writeFile(leftover + "/caxtor_copia.db");

        const QString made = temporary_folders::create(temporary_folders::retaguardaPackage());
        temp.reset();

        QVERIFY(!made.isEmpty());
        QVERIFY2(
            QFileInfo(made).fileName().startsWith(
                "zelto_retaguarda_" + QString::number(QCoreApplication::applicationPid()) + "_"),
            qPrintable(made));
        QCOMPARE(QDir(made).canonicalPath().section(u'/', 0, -2),
                 QDir(home.path()).canonicalPath());
        QVERIFY(QDir(made).isEmpty());
        QVERIFY(!QFileInfo::exists(leftover));
    }
};

QTEST_GUILESS_MAIN(TemporaryFoldersTest)
#include "TemporaryFoldersTest.moc"
