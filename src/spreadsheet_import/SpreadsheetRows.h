#pragma once

#include "service/Json.h"
#include "spreadsheet_import/xlsx/XlsxValue.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <vector>

// The row records of one sheet. Every record holds the same keys (the sheet's non-empty
// normalised headers, in the column order of their first occurrence), so the keys are kept
// once and each record as its values in key order.
struct SpreadsheetRows {
    QStringList keys;
    std::vector<QStringList> records; // each exactly as long as keys

    std::size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    // One record as the service receives it: an object of texts in key order.
    Json recordJson(std::size_t index) const;
};

using XlsxGrid = std::vector<std::vector<std::optional<XlsxValue>>>;

// The key a column header becomes: trimmed, lower-cased, the Portuguese accents taken off,
// every other run of characters outside a-z and 0-9 turned into one "_", and one "_" taken
// off each end. ' Preço de Venda ' gives 'preco_de_venda'.
QString normalizeHeader(const QString &text);

// The records of a sheet's grid: row 1 holds the headers; columns without a header give no
// key; a later column with the same key replaces the earlier one's value; records whose
// values are all empty are dropped. The grid's texts are moved out. Throws
// Failure::program("Planilha sem cabecalho.") for an empty grid.
SpreadsheetRows spreadsheetRowsFromGrid(XlsxGrid grid);

// The records of the workbook's first sheet; the reader's failures pass through, and a
// workbook without sheets fails with "Planilha sem abas.". Slow: runs off the event loop.
SpreadsheetRows readSpreadsheetFile(const QString &path);

// readSpreadsheetFile on a worker thread.
QCoro::Task<std::shared_ptr<const SpreadsheetRows>> readSpreadsheet(QString path);

// Lets go of rows on a worker thread: freeing the texts of a sheet of many thousand rows
// takes longer than the window may stand still.
void releaseOffLoop(std::shared_ptr<const SpreadsheetRows> rows);
