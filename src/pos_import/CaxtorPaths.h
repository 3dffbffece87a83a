#pragma once

#include <QString>

// Where the point-of-sale database is expected on a deployment workstation. Windows uses the
// fixed drive path; systems without drive letters use the same path relative to the folder
// the program runs in, so the program behaves the same there.
namespace CaxtorPaths {

// "C:\IMPORTACOES\CAXTOR\vorsk_db.db" on Windows, "IMPORTACOES/CAXTOR/vorsk_db.db" elsewhere.
QString defaultDatabaseFile();
// "C:\IMPORTACOES\CAXTOR" on Windows, "IMPORTACOES/CAXTOR" elsewhere.
QString defaultDatabaseFolder();

} // namespace CaxtorPaths
