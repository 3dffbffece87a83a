/*
 * Picks fixed default locations at compile time; the folder is spelled out in both functions, so
 * change them together.
 */
#include "pos_import/CaxtorPaths.h"

namespace CaxtorPaths {

QString defaultDatabaseFile() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\IMPORTACOES\\CAXTOR\\vorsk_db.db");
#else
    return QStringLiteral("IMPORTACOES/CAXTOR/vorsk_db.db");
#endif
}

QString defaultDatabaseFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\IMPORTACOES\\CAXTOR");
#else
    return QStringLiteral("IMPORTACOES/CAXTOR");
#endif
}

} // namespace CaxtorPaths
