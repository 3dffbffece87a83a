#pragma once

#include <QString>

// The two kinds of sheet the screen imports, in the order the selector shows them.
enum class SpreadsheetType { products, customers };

// The text the import service receives under `type`.
inline QString spreadsheetTypeWireText(SpreadsheetType type) {
    return type == SpreadsheetType::products ? QStringLiteral("products")
                                             : QStringLiteral("customers");
}
