/*
 * Finds a legacy base's table files by asking for fixed names, and derives an identifier for its
 * upload. The search pairs each table with each extension, so the two lists set both what is found
 * and the order of the result.
 */
#include "backoffice_import/RetaguardaFiles.h"

#include "service/Failure.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>

const QStringList &retaguardaTableNames() {
    static const QStringList names{
        QStringLiteral("numaut"),   QStringLiteral("cademp"),    QStringLiteral("produtos"),
        QStringLiteral("grupos"),   QStringLiteral("subgrupos"), QStringLiteral("fornece"),
        QStringLiteral("clientes"), QStringLiteral("vendedor"),  QStringLiteral("operador"),
        QStringLiteral("estoque"),  QStringLiteral("mprod"),     QStringLiteral("mcaixa"),
        QStringLiteral("titulo")};
    return names;
}

const QStringList &retaguardaFileExtensions() {
    static const QStringList extensions{
        QStringLiteral("and"), QStringLiteral("AND"), QStringLiteral("dbf"), QStringLiteral("DBF"),
        QStringLiteral("fpt"), QStringLiteral("FPT"), QStringLiteral("dbt"), QStringLiteral("DBT")};
    return extensions;
}

QString joinLocalPath(const QString &folder, const QString &name) {
#ifdef Q_OS_WIN
    return folder + QLatin1Char('\\') + name;
#else
    return folder + QLatin1Char('/') + name;
#endif
}

QStringList retaguardaFilesToUpload(const QString &folder) {
    // Without this check a missing folder would give an empty list, the same answer as a folder
    // with no tables.
    if (!QFileInfo(folder).isDir())
        throw Failure::program(QStringLiteral("Pasta local nao encontrada: ") + folder);

    QStringList files;
    QSet<QString> taken;
    for (const QString &table : retaguardaTableNames()) {
        for (const QString &extension : retaguardaFileExtensions()) {
            const QString path = joinLocalPath(folder, table + QLatin1Char('.') + extension);
            if (!QFileInfo(path).isFile())
                continue;
            // Where names ignore case, the lower-case probe already found this file.
            const QString key = path.toLower();
            // Where case is ignored, cademp.dbf also answers to cademp.DBF; both paths lower to
            // one key, so the second hit is dropped.
            if (taken.contains(key))
                continue;
            taken.insert(key);
            files.append(path);
        }
    }
    return files;
}

QString retaguardaUploadId(const QString &userName, const QString &folder, qint64 msecsSinceEpoch) {
    const QString text =
        userName + QLatin1Char('|') + folder + QLatin1Char('|') + QString::number(msecsSinceEpoch);
    // The digest has 64 hexadecimal digits, and the first 24 carry 96 bits. The same three inputs
    // give the same identifier, while another millisecond changes the hashed text.
    const QByteArray digest =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(24));
}
