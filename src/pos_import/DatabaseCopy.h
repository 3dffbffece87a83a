#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class SqlConnection;

// A copy of the legacy database in a temporary folder of its own, so that a long import holds
// the original only while the copy is made: in the default rollback journal a reader keeps
// every writer out, and the point-of-sale program may still be saving sales. The file and its
// folder go when the object does; those of a program that was ended abruptly go with the next
// copy or package that any run makes (core/TemporaryFolders.h).
class DatabaseCopy {
public:
    // Copies what `source` sees with SQLite's online backup in one step; `source` must be inside
    // a read transaction that has read the file, so that its snapshot is the one copied and no
    // writer can come between. Worker threads only. Throws Failure::program with SQLite's or the
    // file system's text when the copy cannot be written; nothing is left behind then.
    static std::unique_ptr<DatabaseCopy> make(SqlConnection &source);

    DatabaseCopy(const DatabaseCopy &) = delete;
    DatabaseCopy &operator=(const DatabaseCopy &) = delete;
    ~DatabaseCopy();

    const QString &path() const { return m_path; }

private:
    DatabaseCopy(QString folder, QString path)
        : m_folder(std::move(folder))
        , m_path(std::move(path)) {}

    QString m_folder;
    QString m_path;
};

// Whether a folder with `available` bytes free has room for a copy of a `size`-byte file, with
// room to spare for the rest of the machine (the point-of-sale program writes too).
bool roomForDatabaseCopy(qint64 size, qint64 available);

// The bytes free in `folder`, or -1 when the file system does not say.
qint64 freeBytesIn(const QString &folder);
