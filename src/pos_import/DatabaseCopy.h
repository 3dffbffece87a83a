#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// A copy of the legacy database in a temporary folder of its own, so that a long import holds
// the original only while the copy is made: in the default rollback journal a reader keeps
// every writer out, and the point-of-sale program may still be saving sales. The file and its
// folder go when the object does; those of a program that was ended abruptly go with the next
// copy or package that any run makes (core/TemporaryFolders.h).
class DatabaseCopy {
public:
    // Copies the bytes of the file at `source` as they are, in large blocks, and takes their
    // SHA-256 from the copy right behind the copying, so the file is read once. The caller holds
    // a read transaction on the file that has read it, which in the rollback journal keeps every
    // writer from changing a byte: the bytes are one state of the database. `copied` runs once
    // the last byte is written, so the caller can let the file go then. Returns then too, while
    // the digest reads the last blocks on a thread of its own, so the copy can be read
    // meanwhile. Worker threads only. Throws Failure::program with the file system's text when
    // the copy cannot be made; nothing is left behind then.
    //
    // On some systems closing a file lets go of every lock the process holds on it, the
    // caller's too: after a failure, take the read transaction again before reading the file.
    static std::unique_ptr<DatabaseCopy> make(const QString &source,
                                              const std::function<void()> &copied = {});

    DatabaseCopy(const DatabaseCopy &) = delete;
    DatabaseCopy &operator=(const DatabaseCopy &) = delete;
    // Waits for the digest, then removes the copy.
    ~DatabaseCopy();

    const QString &path() const { return m_path; }
    // SHA-256 of the bytes copied, as 64 lowercase hexadecimal digits; waits for the digest
    // (worker threads only). Empty when the copy could not be read back, or no digest can be
    // taken on this machine: digestError() says why.
    QString sha256() const;
    QString digestError() const;

private:
    struct Digest;

    DatabaseCopy(QString folder, QString path);

    QString m_folder;
    QString m_path;
    std::unique_ptr<Digest> m_digest;
};

// Whether a folder with `available` bytes free has room for a copy of a `size`-byte file and
// for the temporary files an import's reading writes beside it, with room to spare for the rest
// of the machine (the point-of-sale program writes too).
bool roomForDatabaseCopy(qint64 size, qint64 available);

// The bytes free in `folder`, or -1 when the file system does not say.
qint64 freeBytesIn(const QString &folder);
