#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Size of one upload piece.
inline constexpr qint64 packageChunkSize = 131072;

// Reads the package in pieces, never holding it whole; the file stays open for the reader's
// life. Throws Failure::program when the package cannot be opened or read.
class PackageChunkReader {
public:
    explicit PackageChunkReader(const QString &path);

    // The next piece of at most `max` bytes; an empty array at the end.
    QByteArray read(qint64 max = packageChunkSize);

    // The package's size when it was opened.
    qint64 size() const { return m_size; }
    // Bytes handed out so far: the offset of the next piece.
    qint64 offset() const { return m_offset; }
    bool atEnd() const { return m_offset >= m_size; }

private:
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_offset = 0;
};
