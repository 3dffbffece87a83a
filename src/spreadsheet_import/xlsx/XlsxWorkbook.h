#pragma once

#include "spreadsheet_import/xlsx/XlsxLimits.h"
#include "spreadsheet_import/xlsx/XlsxSheet.h"
#include "spreadsheet_import/xlsx/XlsxValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// An xlsx workbook read from outside: its sheets in workbook order and, per sheet, the grid of
// cell values. Every failure is a Failure::program with a Portuguese message for the user: a
// file that is no xlsx workbook, a damaged or incomplete one, one that is too big, and one that
// looks built to harm (a DTD, a ZIP bomb). Reading is slow: call it off the event loop. A
// workbook is an immutable value; copies share their data and may be read from any thread.
class XlsxWorkbook {
public:
    // Reads the file and indexes the workbook (sheet names, shared strings, number formats).
    static XlsxWorkbook open(const QString &path);
    static XlsxWorkbook open(const QString &path, const XlsxLimits &limits);
    // The same from the file's bytes.
    static XlsxWorkbook fromBytes(const QByteArray &bytes, const XlsxLimits &limits = {});

    // Names of the sheets in workbook order.
    QStringList sheetNames() const;
    // The sheet's cells that hold a value (see XlsxSheet): row 1 down to the last row with a
    // value, as wide as the right-most value. Empty when no cell holds a value. Cells without a
    // value (formatted, or formulas never calculated) take no room. A large sheet also takes a
    // while to release: let it go off the event loop too.
    XlsxSheet sheet(int sheetIndex) const;
    // The same as a rectangular grid, std::nullopt where a slot holds no value.
    XlsxGrid sheetRows(int sheetIndex) const;

private:
    struct Index;
    explicit XlsxWorkbook(std::shared_ptr<const Index> index);
    std::shared_ptr<const Index> m_index;
};
