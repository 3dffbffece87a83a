#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <qcorotask.h>

// The fingerprint the import service keeps of a point-of-sale database: SHA-256 of the whole
// file as 64 lowercase hexadecimal digits; the empty text when no file exists at the path.
// Throws Failure::platform when the file exists but cannot be read, and the reader's "nao
// encontrada" failure for a FIFO or a device (never waited on).
QString databaseHashOf(const QString &path);
// The same on a worker thread, so the window keeps drawing while a large file is read.
QCoro::Task<QString> databaseHash(QString path);

// SHA-256 of bytes given piece by piece, for a reader that has them at hand already.
class Sha256Digest {
public:
    Sha256Digest(); // throws Failure::platform when the digest is not available
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest &) = delete;
    Sha256Digest &operator=(const Sha256Digest &) = delete;

    void add(const char *bytes, std::size_t size);
    // The digest of everything added, as 64 lowercase hexadecimal digits.
    QString hex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
