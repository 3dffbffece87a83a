#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct PackageArchiveOptions {
    // Compressing threads; 0 takes one per core, at most four.
    int threads = 0;
    // Files are deflated in pieces of this size, each primed with the 32 KiB before it, so the
    // pieces compress in parallel and the result is almost byte for byte one stream.
    qint64 pieceSize = 1 << 20;
    int level = 6;
};

// Writes a new ZIP archive at `path` with one Deflate entry per file, in order: the entry is
// named by the file's bare name and carries its modification time. entryStarted(index) is called
// on the calling thread as each entry begins. Memory stays bounded whatever the file sizes.
// Throws Failure::program when a file cannot be read or the archive cannot be written; no
// archive is left behind then.
void writePackageArchive(const QString &path, const QStringList &files,
                         const std::function<void(int index)> &entryStarted,
                         const PackageArchiveOptions &options = {});
