/*
 * Turns the first sheet of a workbook into records whose values line up with one shared list of
 * keys. The header row is normalised into keys and a column-to-slot table, and each later row is
 * then distributed through that table. Reading and freeing large sheets are both pushed to worker
 * threads, so the event loop only waits for a finished, immutable result.
 */
#include "spreadsheet_import/SpreadsheetRows.h"

#include "service/Failure.h"
#include "spreadsheet_import/WorkerTask.h"
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// The accented letters that lose their accent; every other letter outside a-z becomes "_".
QChar withoutAccent(QChar c) {
    // Only lower-case letters are listed because normalizeHeader() lowers the text first. A letter
    // not listed, such as "ü", passes through unchanged and then becomes "_": "Pingüim" gives
    // "ping_im".
    switch (c.unicode()) {
    case u'á':
    case u'à':
    case u'â':
    case u'ã':
        return u'a';
    case u'é':
    case u'è':
    case u'ê':
        return u'e';
    case u'í':
    case u'ì':
    case u'î':
        return u'i';
    case u'ó':
    case u'ò':
    case u'ô':
    case u'õ':
        return u'o';
    case u'ú':
    case u'ù':
    case u'û':
        return u'u';
    case u'ç':
        return u'c';
    default:
        return c;
    }
}

bool isKeyCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

Json SpreadsheetRows::recordJson(std::size_t index) const {
    Json record = Json::object();
    // at() throws for an index past the end, while values[i] relies on each record being as long
    // as keys.
    const QStringList &values = records.at(index);
    for (qsizetype i = 0; i < keys.size(); ++i)
        record[keys[i].toStdString()] = values[i].toStdString();
    return record;
}

QString normalizeHeader(const QString &text) {
    const QString lower = text.trimmed().toLower();
    QString key;
    key.reserve(lower.size());
    // Runs of other characters become one "_", so "_" never appears twice in a row.
    for (const QChar c : lower) {
        const QChar plain = withoutAccent(c);
        if (isKeyCharacter(plain))
            key.append(plain);
        else if (!key.endsWith(u'_'))
            key.append(u'_');
    }
    // Runs were already collapsed, so one removal per end is enough: "(R$) Preço" becomes
    // "_r_preco" and then "r_preco". A header of symbols only, such as "***", is a single "_" and
    // ends up empty, which means no key.
    if (key.startsWith(u'_'))
        key.remove(0, 1);
    if (key.endsWith(u'_'))
        key.chop(1);
    return key;
}

SpreadsheetRows spreadsheetRowsFromGrid(XlsxGrid grid) {
    if (grid.empty())
        throw Failure::program(QStringLiteral("Planilha sem cabecalho."));

    // Where each column's value goes in a record; -1 for a column without a header.
    SpreadsheetRows rows;
    std::vector<qsizetype> slotOfColumn;
    for (const std::optional<XlsxValue> &cell : grid.front()) {
        const QString key = normalizeHeader(cell ? cell->text : QString());
        qsizetype slot = -1;
        if (!key.isEmpty()) {
            // A repeated header reuses the slot of its first occurrence, which keeps keys unique.
            // "Código", "", "Nome", "codigo" give the keys codigo and nome and the slots 0, -1, 1,
            // 0.
            slot = rows.keys.indexOf(key);
            if (slot < 0) {
                slot = rows.keys.size();
                rows.keys.append(key);
            }
        }
        slotOfColumn.push_back(slot);
    }

    for (std::size_t r = 1; r < grid.size(); ++r) {
        // Moving the row out lets its cells be freed at the end of each pass, so the grid shrinks
        // while the records grow.
        std::vector<std::optional<XlsxValue>> row = std::move(grid[r]);
        QStringList values(rows.keys.size());
        // The header row sets the width: cells beyond it are ignored, and a shorter row gets empty
        // texts for what it lacks.
        for (std::size_t column = 0; column < slotOfColumn.size(); ++column) {
            const qsizetype slot = slotOfColumn[column];
            if (slot < 0)
                continue;
            // A later column with the same key replaces the value, even with an empty one.
            const bool has = column < row.size() && row[column];
            values[slot] = has ? std::move(row[column]->text).trimmed() : QString();
        }
        // Values are trimmed by now, so cells with only spaces count as empty. Text under a column
        // without a header does not save a row, and a sheet with no usable header yields no
        // records.
        const bool blank = std::all_of(values.cbegin(), values.cend(),
                                       [](const QString &v) { return v.isEmpty(); });
        if (!blank)
            rows.records.push_back(std::move(values));
    }
    return rows;
}

SpreadsheetRows readSpreadsheetFile(const QString &path) {
    const XlsxWorkbook workbook = XlsxWorkbook::open(path);
    if (workbook.sheetNames().isEmpty())
        throw Failure::program(QStringLiteral("Planilha sem abas."));
    return spreadsheetRowsFromGrid(workbook.sheetRows(0));
}

QCoro::Task<std::shared_ptr<const SpreadsheetRows>> readSpreadsheet(QString path) {
    QFuture<std::shared_ptr<const SpreadsheetRows>> future = QtConcurrent::run(
        [path] { return std::make_shared<const SpreadsheetRows>(readSpreadsheetFile(path)); });
    co_return co_await awaitWorker(std::move(future));
}

void releaseOffLoop(std::shared_ptr<const SpreadsheetRows> rows) {
    // Nothing worth a worker task: a null pointer or a set without records is released right here.
    if (!rows || rows->empty())
        return;
    // Nobody waits for it.
    static_cast<void>(QtConcurrent::run([rows = std::move(rows)]() mutable { rows.reset(); }));
}
