#pragma once

#include <QString>

// One database copy as an import's reading makes it, inside a read transaction on the file.
struct CopyFigures {
    double held = 0;   // seconds while the file was held (until the last byte was written)
    double total = 0;  // with the digest done
    double remove = 0; // the copy's removal
    QString digest;
};

CopyFigures timeDatabaseCopy(const QString &database);
