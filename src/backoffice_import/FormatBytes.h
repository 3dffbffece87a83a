#pragma once

#include <QString>

// A byte count for messages: "512 bytes", "1.5 KB", "12.3 MB", "1.25 GB" ("." as the decimal
// separator whatever the locale).
QString formatBytes(qint64 bytes);
