#pragma once

#include "service/Json.h"
#include "spreadsheet_import/xlsx/XlsxSheet.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <string>
#include <string_view>
#include <vector>

// The row records of one sheet. Every record holds the same keys (the sheet's non-empty
// normalised headers, in the column order of their first occurrence). The records are read
// from the sheet's cells when asked for, so that a large sheet is held once, in its compact
// form; copies share it.
class SpreadsheetRows {
public:
    // No records.
    SpreadsheetRows() = default;
    // Records given as texts, in key order (keys already normalised); records whose values
    // are all empty are left out, as in a sheet.
    static SpreadsheetRows fromRecords(const QStringList &keys,
                                       const std::vector<QStringList> &records);

    const QStringList &keys() const { return m_keys; }
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    // The value of one key of a record: the cell's text form, trimmed; empty without a cell.
    QString value(std::size_t record, qsizetype key) const;
    // The same in UTF-8, in `scratch` when the text had to be trimmed.
    std::string_view valueUtf8(std::size_t record, qsizetype key, std::string &scratch) const;
    // The sheet row a record was read from, counted from 1 as a spreadsheet program does.
    std::size_t sheetRow(std::size_t record) const { return std::size_t(m_rows.at(record)) + 1; }
    // All values of a record, in key order.
    QStringList record(std::size_t index) const;
    // One record as the service receives it: an object of texts in key order.
    Json recordJson(std::size_t index) const;
    // Cells of the sheet with a formula that was never calculated (see XlsxSheet).
    std::size_t uncalculatedFormulas() const;

private:
    friend SpreadsheetRows spreadsheetRowsFromSheet(std::shared_ptr<const XlsxSheet> sheet);
    QStringList m_keys;
    std::shared_ptr<const XlsxSheet> m_sheet;
    // The sheet row of each record, and the sheet column of each key.
    std::vector<std::uint32_t> m_rows;
    std::vector<std::uint32_t> m_columns;
};

// The key a column header becomes: trimmed, lower-cased, the Portuguese accents taken off,
// every other run of characters outside a-z and 0-9 turned into one "_", and one "_" taken
// off each end. ' Preço de Venda ' gives 'preco_de_venda'.
QString normalizeHeader(const QString &text);

// The records of a sheet: row 1 holds the headers; columns without a header give no key; a
// later column with the same key replaces the earlier one's value; records whose values are
// all empty are dropped. Throws Failure::program("Planilha sem cabecalho.") when no cell holds
// a value.
SpreadsheetRows spreadsheetRowsFromSheet(std::shared_ptr<const XlsxSheet> sheet);
// The same from a grid of values.
SpreadsheetRows spreadsheetRowsFromGrid(const XlsxGrid &grid);

// The records of the workbook's first sheet; the reader's failures pass through, and a
// workbook without sheets fails with "Planilha sem abas.". Slow: runs off the event loop.
SpreadsheetRows readSpreadsheetFile(const QString &path);

// readSpreadsheetFile on a worker thread.
QCoro::Task<std::shared_ptr<const SpreadsheetRows>> readSpreadsheet(QString path);

// Lets go of rows on a worker thread: freeing the texts of a sheet of many thousand rows
// takes longer than the window may stand still.
void releaseOffLoop(std::shared_ptr<const SpreadsheetRows> rows);
