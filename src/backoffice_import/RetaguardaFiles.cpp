#include "backoffice_import/RetaguardaFiles.h"

#include "core/RegularFile.h"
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

namespace {

// The package holds only the folder's own files: a link may lead anywhere (a system file, another
// customer's folder), and reading a FIFO or a device would never end.
Failure notAPlainTableFile(const QString &path, FileKind kind) {
    const QString name = QFileInfo(path).fileName();
    if (kind == FileKind::Link)
        return Failure::program(
            QStringLiteral("O arquivo %1 da pasta e um atalho (link) para outro lugar; so vao no "
                           "pacote arquivos comuns da propria pasta. Copie o arquivo para a pasta "
                           "e tente de novo.")
                .arg(name));
    return Failure::program(
        QStringLiteral("O item %1 da pasta nao e um arquivo comum (e uma pasta, um dispositivo ou "
                       "uma fila); so vao no pacote arquivos comuns da propria pasta.")
            .arg(name));
}

} // namespace

QStringList retaguardaFilesToUpload(const QString &folder) {
    if (!QFileInfo(folder).isDir())
        throw Failure::program(QStringLiteral("Pasta local nao encontrada: ") + folder);

    QStringList files;
    QSet<QString> taken;
    for (const QString &table : retaguardaTableNames()) {
        for (const QString &extension : retaguardaFileExtensions()) {
            const QString path = joinLocalPath(folder, table + QLatin1Char('.') + extension);
            const FileKind kind = fileKind(path, Links::Refuse);
            if (kind == FileKind::Missing)
                continue;
            if (kind != FileKind::Regular)
                throw notAPlainTableFile(path, kind);
            // Where names ignore case, the lower-case probe already found this file.
            const QString key = path.toLower();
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
