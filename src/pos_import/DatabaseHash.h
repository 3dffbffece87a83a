#pragma once

#include <QString>
#include <qcorotask.h>

// The fingerprint the import service keeps of a point-of-sale database: SHA-256 of the whole
// file as 64 lowercase hexadecimal digits; the empty text when no file exists at the path.
// Throws Failure::platform when the file exists but cannot be read, and the reader's "nao
// encontrada" failure for a FIFO or a device (never waited on).
QString databaseHashOf(const QString &path);
// The same on a worker thread, so the window keeps drawing while a large file is read.
QCoro::Task<QString> databaseHash(QString path);
