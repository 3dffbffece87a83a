#include "backoffice_import/PackageChunks.h"

#include "service/Failure.h"

#include <QDir>

namespace {

Failure readFailure(const QFile &file) {
    return Failure::program(
        QStringLiteral("Nao foi possivel ler o pacote %1: %2")
            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

} // namespace

PackageChunkReader::PackageChunkReader(const QString &path)
    : m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly))
        throw readFailure(m_file);
    m_size = m_file.size();
}

QByteArray PackageChunkReader::read(qint64 max) {
    QByteArray piece;
    if (max <= 0)
        return piece;
    // The buffer takes the full request first and is cut to what arrived: asking for 131072 with
    // 5000 bytes left returns 5000.
    piece.resize(max);
    qint64 got = 0;
    // A short read is not the end of a regular file; only zero bytes are.
    while (got < max) {
        const qint64 n = m_file.read(piece.data() + got, max - got);
        if (n < 0)
            throw readFailure(m_file);
        if (n == 0)
            break;
        got += n;
    }
    piece.truncate(got);
    m_offset += got;
    return piece;
}
