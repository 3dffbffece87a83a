#pragma once

#include "spreadsheet_import/xlsx/XlsxNumberFormat.h"
#include "spreadsheet_import/xlsx/XlsxPackage.h"
#include "spreadsheet_import/xlsx/XlsxValue.h"

#include <QString>
#include <optional>
#include <vector>

// What the cells of every sheet of a workbook refer to.
struct XlsxSheetContext {
    const std::vector<QString> &sharedStrings;
    // The number style of each cell format, by the cell's format index.
    const std::vector<XlsxNumberStyle> &cellStyles;
    bool date1904 = false;
    // For messages.
    QString sheetName;
};

using XlsxGrid = std::vector<std::vector<std::optional<XlsxValue>>>;

namespace xlsx_sheet {

// The grid of a worksheet part (see XlsxWorkbook::sheetRows). A part without sheet data (a
// chart sheet) gives an empty grid.
XlsxGrid readGrid(XlsxPartStream &part, const XlsxSheetContext &context);

} // namespace xlsx_sheet
