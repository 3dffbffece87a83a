#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace test_support {

// Where a file dialog without a folder of its own must start: the person's Documents folder,
// or their home on a machine that has none (a bare test machine). Never the working folder.
inline QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace test_support
