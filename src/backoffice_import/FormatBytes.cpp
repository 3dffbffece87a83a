/*
 * Picks the largest 1024-based unit the count reaches, with two decimals for GB and one for MB and
 * KB.
 */
#include "backoffice_import/FormatBytes.h"

QString formatBytes(qint64 bytes) {
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = 1024 * kb;
    constexpr qint64 gb = 1024 * mb;
    // QString::number does not follow the locale, so the separator is always ".".
    if (bytes >= gb)
        return QString::number(double(bytes) / double(gb), 'f', 2) + QStringLiteral(" GB");
    if (bytes >= mb)
        return QString::number(double(bytes) / double(mb), 'f', 1) + QStringLiteral(" MB");
    if (bytes < kb)
        return QString::number(bytes) + QStringLiteral(" bytes");
    // 1536 gives "1.5 KB"; 1048575 is still below mb and rounds to "1024.0 KB".
    return QString::number(double(bytes) / double(kb), 'f', 1) + QStringLiteral(" KB");
}
