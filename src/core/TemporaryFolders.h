#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program's own folders under the system's temporary folder. Each is named
// "<prefix><process id>_XXXXXX" after the process that made it, so that a later run can tell
// the leftovers of a program that was ended abruptly (its process is gone) from the folders of
// one still at work. Such a folder is made new and empty by its process and used by it alone,
// so whatever is inside once that process is gone was put there for it: the final files, and
// the temporary ones the ZIP writer and SQLite make beside them under names of their own.
struct TemporaryFolderKind {
    QString prefix;
    QStringList files; // the names of the files the program itself puts inside
};

namespace temporary_folders {

// The back-office upload package.
const TemporaryFolderKind &retaguardaPackage();
// The point-of-sale import's copy of the legacy database.
const TemporaryFolderKind &caxtorCopy();
// Every kind the program makes.
QList<TemporaryFolderKind> allKinds();

// A new empty folder of `kind` under QDir::tempPath(), after removing the leftovers of every
// kind there. Empty text when the folder cannot be created; `error` then says why.
QString create(const TemporaryFolderKind &kind, QString *error = nullptr);

// In `parent`, removes each folder of one of `kinds` whose process is no longer running, with
// all it holds. A link or junction inside is removed itself, never what it leads to; a link
// named like a folder of ours, and every other name, stays as it is. Failures to remove are
// ignored; the next run tries again.
void removeLeftovers(const QString &parent, const QList<TemporaryFolderKind> &kinds);

// The same under QDir::tempPath(), on the background release thread (core/BackgroundRelease.h):
// the program calls it as it starts, so a copy of a customer's data left by a killed run does
// not wait in the temporary folder for the next package or copy.
void removeLeftoversInBackground();

// Whether a process with this id exists; when the answer cannot be known, true.
bool processRunning(qint64 pid);

} // namespace temporary_folders
