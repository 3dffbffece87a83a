#pragma once

class QCoreApplication;

// Installs Qt's own Brazilian Portuguese texts (standard buttons and dialogs, socket and
// certificate errors), whatever the system's language: the program speaks Portuguese only.
// Looks in Qt's translations folder, then in "translations" beside the executable (where the
// Windows installer puts it). Returns false when no translation file was found.
bool installQtTranslation(QCoreApplication &application);
