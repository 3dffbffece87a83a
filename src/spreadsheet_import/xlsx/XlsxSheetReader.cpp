/*
 * Turns the rows of a worksheet part into an XlsxSheet. readSheet streams the children of
 * sheetData in batches to one SheetReader, which settles the row and column of each cell, reads
 * its value by the cell's type and hands it to an XlsxSheetBuilder. The last row number and the
 * rows already met carry over from batch to batch, so batches have to arrive in document order and
 * finish comes after the last. Bad positions and unknown shared-string indexes throw a Failure,
 * while numbers, dates and booleans that do not parse are kept as text.
 */
#include "spreadsheet_import/xlsx/XlsxSheetReader.h"

#include "service/Failure.h"
#include "spreadsheet_import/xlsx/XlsxCellText.h"
#include "spreadsheet_import/xlsx/XlsxXml.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx_sheet {

namespace {

// The largest sheet a spreadsheet program makes.
constexpr std::size_t kMaxRows = 1'048'576;
constexpr std::size_t kMaxColumns = 16'384;

// Text and CDATA have an empty name, so the name alone tells an element (a call into the
// parser less per node of a large sheet).
bool isElement(const pugi::xml_node &node, std::string_view localName) {
    return xlsx_xml::hasLocalName(node.name(), localName);
}

std::string_view trimmed(std::string_view text) {
    // The result is a view of the same bytes as `text` and lives no longer than they do; a text of
    // blanks alone gives an empty view.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Digits only, at most `limit`.
std::optional<std::size_t> wholeNumber(std::string_view text, std::size_t limit) {
    // Ten digits reach 9,999,999,999 at most, which a 64-bit std::size_t holds, so the loop below
    // needs no overflow check. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::size_t(c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return value;
}

// "B7" gives column 2, row 7 (both from 1). False when it is no cell reference of a sheet.
bool parseReference(std::string_view reference, std::size_t &row, std::size_t &column) {
    // The letters are a number in base 26 with A as 1: "AB" gives 1 * 26 + 2 = 28, and "XFD" gives
    // 16,384, the last column allowed. A fourth letter makes the final check fail.
    std::size_t letters = 0;
    column = 0;
    for (; letters < reference.size() && letters < 4; ++letters) {
        char c = reference[letters];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + std::size_t(c - 'A' + 1);
    }
    // Missing digits, stray characters and a number that is too large all become row 0, which the
    // return refuses. `row` and `column` are written even when the result is false.
    const auto number = wholeNumber(reference.substr(letters), kMaxRows);
    row = number.value_or(0);
    return letters > 0 && letters <= 3 && column <= kMaxColumns && row > 0;
}

class SheetReader {
public:
    // One flag more than there are rows, so that a row number, counted from 1, is its own index in
    // m_seenRows.
    SheetReader(const XlsxSheetContext &context, const XlsxLimits &limits)
        : m_context(context)
        , m_cells(context.sharedStrings, limits.maxCells, limits.maxTextBytes, context.sheetName)
        , m_seenRows(kMaxRows + 1) {}

    void addRows(const pugi::xml_node &fragment);
    XlsxSheet finish() { return m_cells.finish(); }

private:
    // Does not return, so callers use the value they have just checked straight after the call.
    [[noreturn]] void fail(const char *message) const {
        throw Failure::program(QString::fromLatin1(message).arg(m_context.sheetName));
    }
    void addCell(std::size_t row, std::size_t column, const pugi::xml_node &cell,
                 std::string_view type, std::string_view style);
    void addNumber(std::size_t row, std::size_t column, std::string_view stored,
                   std::string_view style);

    // Held by reference: the context has to outlive the reader.
    const XlsxSheetContext &m_context;
    XlsxSheetBuilder m_cells;
    // 0 before the first row, so that a first row without a number becomes row 1.
    std::size_t m_lastRow = 0;
    // Row numbers met so far: a spreadsheet program would show only one of two rows with the
    // same number, and not always the one a reader keeps.
    std::vector<bool> m_seenRows;
    // Scratch text reused from cell to cell; a view of it is good only until the next clear.
    std::string m_text;
};

// A row without a number follows the one before it: rows marked 5, nothing and 9 become 5, 6 and
// 9.
void SheetReader::addRows(const pugi::xml_node &fragment) {
    for (pugi::xml_node row = fragment.first_child(); row; row = row.next_sibling()) {
        if (!isElement(row, "row"))
            continue;
        std::size_t rowNumber = m_lastRow + 1;
        if (const pugi::xml_attribute number = row.attribute("r")) {
            rowNumber = wholeNumber(trimmed(number.value()), kMaxRows).value_or(0);
            if (rowNumber == 0)
                fail("A aba %1 tem um numero de linha invalido.");
        } else if (rowNumber > kMaxRows) {
            fail("A aba %1 tem um numero de linha invalido.");
        }
        // Both branches above leave rowNumber between 1 and kMaxRows, which keeps this index in
        // range.
        if (m_seenRows[rowNumber])
            throw Failure::program(QStringLiteral("A aba %1 tem a linha %2 repetida.")
                                       .arg(m_context.sheetName, QString::number(rowNumber)));
        m_seenRows[rowNumber] = true;
        m_lastRow = rowNumber;
        std::size_t column = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!isElement(cell, "c"))
                continue;
            std::string_view reference, type, style;
            // One walk over the attributes replaces three lookups by name. The test for an empty
            // name comes first, so that name[1] is read only when there is a first character.
            for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
                const char *name = a.name();
                if (name[0] == 0 || name[1] != 0)
                    continue;
                if (name[0] == 'r')
                    reference = a.value();
                else if (name[0] == 't')
                    type = a.value();
                else if (name[0] == 's')
                    style = a.value();
            }
            // A reference overrides both defaults. In row 7, a cell marked "C7" followed by one
            // without a reference gives columns 3 and 4; a cell marked "C9" there goes to row 9,
            // which the builder accepts since it takes cells in any order.
            std::size_t cellRow = rowNumber, cellColumn = column + 1;
            if (!reference.empty()) {
                if (!parseReference(trimmed(reference), cellRow, cellColumn))
                    fail("A aba %1 tem uma referencia de celula invalida.");
            } else if (cellColumn > kMaxColumns) {
                fail("A aba %1 tem uma referencia de celula invalida.");
            }
            column = cellColumn;
            addCell(cellRow, cellColumn, cell, type, style);
        }
    }
}

void SheetReader::addCell(std::size_t row, std::size_t column, const pugi::xml_node &cell,
                          std::string_view type, std::string_view style) {
    // Only the first value and the first inline string count. The formula's own text is not read,
    // only the fact that there is one.
    pugi::xml_node value, inlineString;
    bool formula = false;
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling()) {
        const char *name = child.name();
        if (!value && xlsx_xml::hasLocalName(name, "v"))
            value = child;
        else if (!inlineString && xlsx_xml::hasLocalName(name, "is"))
            inlineString = child;
        else if (!formula && xlsx_xml::hasLocalName(name, "f"))
            formula = true;
    }
    // An inlineStr cell without an "is" element goes on to its "v" element, if it has one, and is
    // read as plain text below.
    if (type == "inlineStr" && inlineString) {
        m_text.clear();
        xlsx_xml::appendRichText(inlineString, m_text);
        m_cells.addText(row, column, XlsxValue::Kind::Text, m_text);
        return;
    }
    if (!value) {
        if (formula)
            m_cells.countUncalculatedFormula();
        // The empty cell is still reported, because it has to replace an earlier cell in the same
        // slot.
        m_cells.addEmpty(row, column);
        return;
    }
    // Nearly always one text child; CDATA beside it is joined.
    std::string_view stored;
    const pugi::xml_node first = value.first_child();
    if (!first) {
        stored = {};
    } else if (!first.next_sibling() && first.type() == pugi::node_pcdata) {
        // The usual case takes a view of the parsed document and copies nothing.
        stored = first.value();
    } else {
        m_text.clear();
        xlsx_xml::appendText(value, m_text);
        stored = m_text;
    }
    // An empty text is a formula's result like any other.
    if (type == "str" || type == "inlineStr") {
        m_cells.addText(row, column, XlsxValue::Kind::Text, stored);
        return;
    }
    // Strings, handled above, keep the blanks around them; the types below are read without them.
    const std::string_view content = trimmed(stored);
    if (content.empty()) {
        // A formula with an empty "v" and no type counts as uncalculated, while the same cell with
        // type "str" has already been stored as an empty text.
        if (formula)
            m_cells.countUncalculatedFormula();
        m_cells.addEmpty(row, column);
        return;
    }
    if (type == "s") {
        const std::size_t strings = m_context.sharedStrings->size();
        const auto index = wholeNumber(content, strings);
        // wholeNumber lets the limit itself through: with 3 strings, index 3 passes it and is
        // refused by the second test.
        if (!index || *index >= strings)
            fail("A aba %1 usa um texto compartilhado que nao existe no arquivo.");
        m_cells.addShared(row, column, *index);
    } else if (type == "b") {
        if (content == "1" || content == "true")
            m_cells.addBoolean(row, column, true);
        else if (content == "0" || content == "false")
            m_cells.addBoolean(row, column, false);
        else
            m_cells.addText(row, column, XlsxValue::Kind::Text, content);
    } else if (type == "e") {
        m_cells.addText(row, column, XlsxValue::Kind::Error, content);
    } else if (type == "d") {
        if (const auto text = xlsx_text::storedDateText(content))
            m_cells.addText(row, column, XlsxValue::Kind::DateTime, *text);
        else
            m_cells.addText(row, column, XlsxValue::Kind::Text, content);
    } else {
        // A cell without a type comes here, and so does one whose type is none of those above.
        addNumber(row, column, content, style);
    }
}

void SheetReader::addNumber(std::size_t row, std::size_t column, std::string_view stored,
                            std::string_view style) {
    const std::vector<XlsxNumberStyle> &styles = m_context.cellStyles;
    // A cell without a format index has the first one.
    const auto index =
        style.empty() ? std::optional<std::size_t>(0) : wholeNumber(trimmed(style), styles.size());
    // An index past the list, or one that is not a number, means Plain instead of a failure. This
    // also covers a workbook without styles, where the list is empty and index 0 is already past
    // its end.
    const XlsxNumberStyle numberStyle =
        index && *index < styles.size() ? styles[*index] : XlsxNumberStyle::Plain;
    // Each step that gives no result falls through to the next: date or time first, then number,
    // then the stored text. Durations are stored under the DateTime kind too.
    if (numberStyle != XlsxNumberStyle::Plain) {
        if (const auto value = xlsx_text::numberValue(stored)) {
            const auto text =
                numberStyle == XlsxNumberStyle::DateTime
                    ? xlsx_text::dateTimeText(*value, m_context.date1904)
                    : xlsx_text::timeText(*value, numberStyle == XlsxNumberStyle::Duration);
            if (text) {
                m_cells.addText(row, column, XlsxValue::Kind::DateTime, *text);
                return;
            }
        }
    }
    if (const auto text = xlsx_text::numberText(stored))
        m_cells.addText(row, column, XlsxValue::Kind::Number, *text);
    else // not a number after all: the stored text as it is
        m_cells.addText(row, column, XlsxValue::Kind::Text, stored);
}

} // namespace

XlsxSheet readSheet(XlsxPartStream &part, const XlsxSheetContext &context) {
    SheetReader reader(context, part.limits());
    xlsx_xml::forEachChildBatch(part, {"worksheet", "sheetData"},
                                [&](const pugi::xml_node &fragment) { reader.addRows(fragment); });
    return reader.finish();
}

} // namespace xlsx_sheet
