#pragma once

#include <QString>
#include <QStringList>

// The legacy tables looked for, in the order their files go into the package.
const QStringList &retaguardaTableNames();
// Extensions probed for each table, in order: tables first, then their memo files.
const QStringList &retaguardaFileExtensions();

// folder + the platform's separator (a backslash on Windows, "/" elsewhere) + name; the folder
// text is used unchanged, so a trailing separator is not removed.
QString joinLocalPath(const QString &folder, const QString &name);

// The table files of a legacy folder: the 13 tables x 8 extensions, in table then extension
// order, each physical file once (a path already taken in another letter case is skipped, so on
// a case-insensitive file system a file is taken under its lower-case extension). The folder is
// never listed. Throws Failure::program("Pasta local nao encontrada: " + folder) when the folder
// is not a directory.
QStringList retaguardaFilesToUpload(const QString &folder);

// The upload identifier: the first 24 hexadecimal digits of
// sha256(userName + "|" + folder + "|" + msecsSinceEpoch).
QString retaguardaUploadId(const QString &userName, const QString &folder, qint64 msecsSinceEpoch);
