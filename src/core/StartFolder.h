#pragma once

#include <QString>

// Where an open or save dialog starts: the named folder when it exists, otherwise the person's
// Documents folder (their home when there is none). Never the working folder, which for a
// program started from the Start menu is its install folder: a file saved there would land
// under Program Files, where a standard user cannot write.
QString dialogStartFolder(const QString &named = QString());
