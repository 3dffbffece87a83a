/*
 * Picks the first usable folder, in order: named, Documents, home; isDir() also turns down a path
 * naming a file.
 */
#include "core/StartFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString dialogStartFolder(const QString &named) {
    if (!named.isEmpty() && QFileInfo(named).isDir())
        return named;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}
