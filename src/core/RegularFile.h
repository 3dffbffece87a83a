#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// What a path names, as far as reading it is concerned. Only a regular file is ever read: a
// FIFO or a device would block the reading thread (and with it the program's exit), and a
// link inside a folder may send a file from anywhere.
enum class FileKind {
    Missing,
    Regular,
    Link, // symbolic link, junction or other reparse point (only when links are refused)
    Directory,
    Special,   // FIFO, socket, device
    Unreadable // a regular file that could not be opened; the error says why
};

enum class Links {
    Follow, // a file the person picked by name: a link to a regular file is that file
    Refuse  // a file found inside a picked folder: a link leads outside what was picked
};

// What `path` names, without opening it.
FileKind fileKind(const QString &path, Links links);

// Opens `path` for reading only when it is a regular file, in a way that never blocks and, when
// links are refused, never follows one, so a file swapped for a FIFO or a link after an earlier
// check is not read either. Returns FileKind::Regular with `file` open (on its descriptor, so
// its fileName() is empty); otherwise what was found, `file` stays closed and, for Unreadable,
// `error` says why. `mode` may add flags such as QIODevice::Unbuffered.
FileKind openRegularFile(QFile &file, const QString &path, Links links,
                         QIODevice::OpenMode mode = QIODevice::ReadOnly, QString *error = nullptr);
