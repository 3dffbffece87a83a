#pragma once

#include <QString>

// Trimmed, with one trailing "/" removed; empty stays empty.
QString oneSlashBaseUrl(const QString &fieldText);
// Trimmed, with every trailing "/" removed; empty becomes the build's default base URL.
QString allSlashesBaseUrl(const QString &fieldText);
