#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <qcorotask.h>

// The upload package on disk: the ZIP file and the temporary directory made for it.
struct RetaguardaPackage {
    QString directory;
    QString path;
    qint64 size = 0;
};

// Builds "retaguarda_base.zip" in a new temporary directory "zelto_retaguarda_<pid>_XXXXXX"
// under the system's temporary directory (core/TemporaryFolders.h, which also removes the
// packages left by a program that was ended during an upload): one Deflate entry per file, in
// file order, named by the bare file name and dated with the file's modification time. The
// work runs on worker threads (up to four cores compress); onEntry(index, count, bareName) is
// called on the caller's event loop before each entry is added, and every call has been made when
// the task returns. Throws Failure::program with a Portuguese text when a file cannot be read
// or the package cannot be written; the package and its directory are then removed.
QCoro::Task<RetaguardaPackage>
createRetaguardaPackage(QStringList files,
                        std::function<void(int index, int count, const QString &bareName)> onEntry);

// The same, synchronously on the calling thread; entryStarted(index) is called on that thread.
RetaguardaPackage buildRetaguardaPackage(const QStringList &files,
                                         const std::function<void(int index)> &entryStarted = {});

// Deletes the package file and its temporary directory; failures are ignored. Safe to call
// twice, and on an empty package.
void deleteRetaguardaPackage(const RetaguardaPackage &package);
