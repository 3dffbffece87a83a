/*
 * Turns a sheet into records keyed by its normalised headers, without copying the cell texts.
 * Grids, files and plain text records all end in spreadsheetRowsFromSheet, which scans the sheet
 * once and keeps two index tables: the sheet row of each record and the sheet column of each key.
 * The accessors combine the two to find a cell when asked, and trim its text at that moment. The
 * sheet is shared and constant, so the tables stay valid for as long as the object holds it.
 */
#include "spreadsheet_import/SpreadsheetRows.h"

#include "core/WorkerTask.h"
#include "service/Failure.h"
#include "spreadsheet_import/xlsx/XlsxSheet.h"
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// The accented letters that lose their accent; every other letter outside a-z becomes "_".
QChar withoutAccent(QChar c) {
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

// Expects a lower-cased letter: "A" does not count, so normalizeHeader lowers the text first.
bool isKeyCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A byte from 0x80 up is part of a longer UTF-8 character, which may itself be a space such as the
// no-break space. It counts as neither kind here, and the callers leave it to Qt.
bool isAsciiNonSpace(char c) {
    return static_cast<unsigned char>(c) < 0x80 && !isAsciiSpace(c);
}

// The text trimmed as QString::trimmed does. Most texts start and end with a plain character
// and are taken as they are, without a copy.
std::string_view trimmedUtf8(std::string_view text, std::string &scratch) {
    // "19,90" returns at once. "café" ends in a byte above 0x7F, so it takes the slower way
    // although nothing is trimmed from it.
    if (text.empty() || (isAsciiNonSpace(text.front()) && isAsciiNonSpace(text.back())))
        return text;
    scratch = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
    return scratch;
}

// The first ASCII character that is no space settles the answer. Without one, a text of ASCII
// spaces alone (or an empty one) is blank, and only a text with bytes from 0x80 up has to be
// decoded to find out.
bool isBlank(std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        if (isAsciiNonSpace(c))
            return false;
        plain = plain && isAsciiSpace(c);
    }
    return plain || QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().isEmpty();
}

} // namespace

// Builds a grid with the keys as its header row, so that the rules for duplicate keys and blank
// records are those of a real sheet. The keys pass through normalizeHeader again, which leaves
// normalised ones unchanged.
SpreadsheetRows SpreadsheetRows::fromRecords(const QStringList &keys,
                                             const std::vector<QStringList> &records) {
    XlsxGrid grid;
    const auto textRow = [](const QStringList &texts) {
        std::vector<std::optional<XlsxValue>> row;
        for (const QString &text : texts)
            row.emplace_back(XlsxValue{XlsxValue::Kind::Text, text});
        return row;
    };
    grid.push_back(textRow(keys));
    for (const QStringList &record : records)
        grid.push_back(textRow(record));
    return spreadsheetRowsFromGrid(grid);
}

// The view points into the sheet or into `scratch`, so it holds only while this object's sheet
// lives and until `scratch` is next changed. An index out of range makes at() throw
// std::out_of_range.
std::string_view SpreadsheetRows::valueUtf8(std::size_t record, qsizetype key,
                                            std::string &scratch) const {
    const auto cell = m_sheet->find(m_rows.at(record), m_columns.at(std::size_t(key)));
    return cell ? trimmedUtf8(m_sheet->text(*cell), scratch) : std::string_view();
}

QString SpreadsheetRows::value(std::size_t record, qsizetype key) const {
    std::string scratch;
    const std::string_view text = valueUtf8(record, key, scratch);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList SpreadsheetRows::record(std::size_t index) const {
    QStringList values;
    values.reserve(m_keys.size());
    for (qsizetype key = 0; key < m_keys.size(); ++key)
        values.append(value(index, key));
    return values;
}

std::size_t SpreadsheetRows::uncalculatedFormulas() const {
    return m_sheet ? m_sheet->uncalculatedFormulas() : 0;
}

Json SpreadsheetRows::recordJson(std::size_t index) const {
    Json record = Json::object();
    std::string scratch;
    // One scratch serves all keys, so each text is copied into the object before the next call can
    // overwrite it. A missing cell gives "", which keeps every key present in the record.
    for (qsizetype key = 0; key < m_keys.size(); ++key)
        record[m_keys[key].toStdString()] = std::string(valueUtf8(index, key, scratch));
    return record;
}

// "(R$) Preço" is lowered, grows to "_r_preco" and ends as "r_preco". A header made only of
// punctuation gives an empty key, which spreadsheetRowsFromSheet treats as no header.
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
    if (key.startsWith(u'_'))
        key.remove(0, 1);
    if (key.endsWith(u'_'))
        key.chop(1);
    return key;
}

SpreadsheetRows spreadsheetRowsFromSheet(std::shared_ptr<const XlsxSheet> sheet) {
    if (sheet->rowCount() == 0)
        throw Failure::program(QStringLiteral("Planilha sem cabecalho."));

    // The key of each column (-1 for a column without a header), and the column that gives
    // each key its value: the right-most one, even when its cell is empty.
    SpreadsheetRows rows;
    std::vector<qsizetype> keyOfColumn(sheet->width(), -1);
    for (std::size_t i = sheet->rowBegin(0); i < sheet->rowEnd(0); ++i) {
        const XlsxSheet::Cell cell = sheet->cell(i);
        const std::string_view text = sheet->text(cell);
        const QString key = normalizeHeader(QString::fromUtf8(text.data(), qsizetype(text.size())));
        if (key.isEmpty())
            continue;
        // A repeated key keeps its first position but takes the later column. Headers "Código",
        // "Nome", "codigo" give the keys codigo and nome, m_columns {2, 1} and keyOfColumn {0, 1,
        // 0}.
        qsizetype slot = rows.m_keys.indexOf(key);
        if (slot < 0) {
            slot = rows.m_keys.size();
            rows.m_keys.append(key);
            rows.m_columns.push_back(0);
        }
        rows.m_columns[std::size_t(slot)] = std::uint32_t(cell.column());
        keyOfColumn[cell.column()] = slot;
    }

    for (std::size_t row = 1; row < sheet->rowCount(); ++row) {
        bool blank = true;
        for (std::size_t i = sheet->rowBegin(row); blank && i < sheet->rowEnd(row); ++i) {
            const XlsxSheet::Cell cell = sheet->cell(i);
            const qsizetype key = keyOfColumn[cell.column()];
            // A cell counts only when its column has a key and is the one that key reads from. In
            // a sheet with "codigo" in columns 0 and 2, a row filled only in column 0 is therefore
            // blank, as its record would show nothing.
            blank = key < 0 || rows.m_columns[std::size_t(key)] != cell.column() ||
                    isBlank(sheet->text(cell));
        }
        // Stores the position in the sheet, not among the records, so sheetRow stays right after
        // blank rows were skipped.
        if (!blank)
            rows.m_rows.push_back(std::uint32_t(row));
    }
    rows.m_rows.shrink_to_fit();
    rows.m_sheet = std::move(sheet);
    return rows;
}

SpreadsheetRows spreadsheetRowsFromGrid(const XlsxGrid &grid) {
    return spreadsheetRowsFromSheet(std::make_shared<const XlsxSheet>(XlsxSheet::fromGrid(grid)));
}

SpreadsheetRows readSpreadsheetFile(const QString &path) {
    const XlsxWorkbook workbook = XlsxWorkbook::open(path);
    if (workbook.sheetNames().isEmpty())
        throw Failure::program(QStringLiteral("Planilha sem abas."));
    return spreadsheetRowsFromSheet(std::make_shared<const XlsxSheet>(workbook.sheet(0)));
}

// The path is taken by value because the coroutine can outlive the caller's string; the lambda
// holds its own copy for the worker.
QCoro::Task<std::shared_ptr<const SpreadsheetRows>> readSpreadsheet(QString path) {
    QFuture<std::shared_ptr<const SpreadsheetRows>> future = QtConcurrent::run(
        [path] { return std::make_shared<const SpreadsheetRows>(readSpreadsheetFile(path)); });
    co_return co_await awaitWorker(std::move(future));
}

void releaseOffLoop(std::shared_ptr<const SpreadsheetRows> rows) {
    // Rows without records are let go on the calling thread, without starting a task.
    if (!rows || rows->empty())
        return;
    // Nobody waits for it.
    static_cast<void>(QtConcurrent::run([rows = std::move(rows)]() mutable { rows.reset(); }));
}
