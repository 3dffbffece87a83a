#pragma once

#include "spreadsheet_import/xlsx/XlsxNumberFormat.h"
#include "spreadsheet_import/xlsx/XlsxPackage.h"
#include "spreadsheet_import/xlsx/XlsxSheet.h"

#include <QString>
#include <memory>
#include <vector>

// What the cells of every sheet of a workbook refer to.
struct XlsxSheetContext {
    std::shared_ptr<const XlsxSharedStrings> sharedStrings;
    // The number style of each cell format, by the cell's format index.
    const std::vector<XlsxNumberStyle> &cellStyles;
    bool date1904 = false;
    // For messages.
    QString sheetName;
};

namespace xlsx_sheet {

// The cells of a worksheet part (see XlsxWorkbook::sheet). A part without sheet data (a chart
// sheet) gives an empty sheet.
XlsxSheet readSheet(XlsxPartStream &part, const XlsxSheetContext &context);

} // namespace xlsx_sheet
