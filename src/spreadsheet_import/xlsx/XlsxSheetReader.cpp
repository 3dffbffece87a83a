/*
 * Turns the XML of one worksheet part into a rectangular grid of optional values. readGrid has the
 * sheet's rows parsed in batches and hands each batch to a GridBuilder, where addRows works out a
 * cell's position, valueOf and numberOf turn its content into a value by type and number style,
 * and place stores it. The builder carries the last row number, the width and the grid from batch
 * to batch, so batches must come in document order. finish must be called last: it pads the rows
 * and moves the grid out.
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
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Digits only, at most `limit`.
std::optional<std::size_t> wholeNumber(std::string_view text, std::size_t limit) {
    // Ten digits at most keep the sum below 10^10, which a 64-bit std::size_t holds without
    // overflow. Empty text is refused here, as the loop would otherwise turn it into 0.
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
    std::size_t letters = 0;
    column = 0;
    for (; letters < reference.size() && letters < 4; ++letters) {
        char c = reference[letters];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        // Letters count in base 26 without a zero: A is 1 and Z is 26, so "AA" gives 1 * 26 + 1 =
        // 27 and "XFD" gives 16384, the last column allowed.
        column = column * 26 + std::size_t(c - 'A' + 1);
    }
    // What follows the letters must be digits alone, so "$B$7" and "B7x" fail. A refused number
    // becomes 0, which the return rejects together with a written row 0; both outputs are changed
    // even then.
    const auto number = wholeNumber(reference.substr(letters), kMaxRows);
    row = number.value_or(0);
    return letters > 0 && letters <= 3 && column <= kMaxColumns && row > 0;
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

class GridBuilder {
public:
    GridBuilder(const XlsxSheetContext &context, const XlsxLimits &limits)
        : m_context(context)
        , m_limits(limits) {}

    void addRows(const pugi::xml_node &fragment);
    XlsxGrid finish();

private:
    [[noreturn]] void fail(const char *message) const {
        throw Failure::program(QString::fromLatin1(message).arg(m_context.sheetName));
    }
    void place(std::size_t row, std::size_t column, std::optional<XlsxValue> value);
    std::optional<XlsxValue> valueOf(const pugi::xml_node &cell, std::string_view type,
                                     std::string_view style);
    std::optional<XlsxValue> numberOf(std::string_view stored, std::string_view style) const;

    // Both are references, so the context and the limits must outlive the builder.
    const XlsxSheetContext &m_context;
    const XlsxLimits &m_limits;
    XlsxGrid m_grid;
    std::size_t m_width = 0;
    // Number of the last row element read, with or without cells; it can differ from the grid's
    // height.
    std::size_t m_lastRow = 0;
    // Scratch buffer reused from cell to cell; a view into it holds only until the next clear.
    std::string m_text;
};

void GridBuilder::addRows(const pugi::xml_node &fragment) {
    for (pugi::xml_node row = fragment.first_child(); row; row = row.next_sibling()) {
        if (!isElement(row, "row"))
            continue;
        // A row without a number follows the one before it, also across batches: after row 5 comes
        // 6.
        std::size_t rowNumber = m_lastRow + 1;
        if (const pugi::xml_attribute number = row.attribute("r")) {
            // Unreadable text and a written 0 both become 0 and fail just below.
            rowNumber = wholeNumber(trimmed(number.value()), kMaxRows).value_or(0);
            if (rowNumber == 0)
                fail("A aba %1 tem um numero de linha invalido.");
        } else if (rowNumber > kMaxRows) {
            fail("A aba %1 tem um numero de linha invalido.");
        }
        m_lastRow = rowNumber;
        std::size_t column = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!isElement(cell, "c"))
                continue;
            std::string_view reference, type, style;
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
            // Without a reference a cell sits right after the previous one: after column 3 comes
            // column 4 of the current row. A reference overrides both values, the row's own number
            // included.
            std::size_t cellRow = rowNumber, cellColumn = column + 1;
            if (!reference.empty()) {
                if (!parseReference(trimmed(reference), cellRow, cellColumn))
                    fail("A aba %1 tem uma referencia de celula invalida.");
            } else if (cellColumn > kMaxColumns) {
                fail("A aba %1 tem uma referencia de celula invalida.");
            }
            column = cellColumn;
            // A cell without a value is placed too, so it still counts toward the grid's height
            // and width.
            place(cellRow, cellColumn, valueOf(cell, type, style));
        }
    }
}

// Row and column count from 1. A second cell at the same position replaces the first, even when it
// has no value.
void GridBuilder::place(std::size_t row, std::size_t column, std::optional<XlsxValue> value) {
    // Measured is the full rectangle that finish will fill, not the cells present: a 10 by 3 grid
    // that gets a cell in row 1000, column 5 counts as 5000.
    const std::size_t rows = std::max(m_grid.size(), row);
    const std::size_t width = std::max(m_width, column);
    // Checked before anything grows: one far cell would otherwise make a huge grid.
    if (qint64(rows) * qint64(width) > m_limits.maxCells)
        throw Failure::program(QStringLiteral("A aba %1 passa do limite de %2 celulas.")
                                   .arg(m_context.sheetName, QString::number(m_limits.maxCells)));
    if (row > m_grid.size())
        m_grid.resize(row);
    auto &line = m_grid[row - 1];
    if (line.capacity() == 0)
        line.reserve(width);
    if (column > line.size())
        line.resize(column);
    line[column - 1] = std::move(value);
    m_width = width;
}

std::optional<XlsxValue> GridBuilder::valueOf(const pugi::xml_node &cell, std::string_view type,
                                              std::string_view style) {
    pugi::xml_node value, inlineString;
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling()) {
        const char *name = child.name();
        if (!value && xlsx_xml::hasLocalName(name, "v"))
            value = child;
        else if (!inlineString && xlsx_xml::hasLocalName(name, "is"))
            inlineString = child;
    }
    // Inline text is not trimmed, and an empty one gives an empty Text value rather than no value.
    if (type == "inlineStr" && inlineString) {
        m_text.clear();
        xlsx_xml::appendRichText(inlineString, m_text);
        return XlsxValue{XlsxValue::Kind::Text, fromUtf8(m_text)};
    }
    if (!value)
        return std::nullopt;
    // Nearly always one text child; CDATA beside it is joined.
    std::string_view stored;
    const pugi::xml_node first = value.first_child();
    // An empty element still gives an empty string for the text types; the others end as no value
    // further down.
    if (!first) {
        stored = {};
    } else if (!first.next_sibling() && first.type() == pugi::node_pcdata) {
        stored = first.value();
    } else {
        m_text.clear();
        xlsx_xml::appendText(value, m_text);
        stored = m_text;
    }
    // Text returns before the trimming below, so its leading and trailing blanks survive.
    if (type == "str" || type == "inlineStr")
        return XlsxValue{XlsxValue::Kind::Text, fromUtf8(stored)};
    const std::string_view content = trimmed(stored);
    if (content.empty())
        return std::nullopt;
    if (type == "s") {
        const std::vector<QString> &strings = m_context.sharedStrings;
        // wholeNumber lets the limit itself pass, hence the second test: with 3 strings, "3" is
        // read as 3 and refused only there, while "4" gives no index at all.
        const auto index = wholeNumber(content, strings.size());
        if (!index || *index >= strings.size())
            fail("A aba %1 usa um texto compartilhado que nao existe no arquivo.");
        return XlsxValue{XlsxValue::Kind::Text, strings[*index]};
    }
    if (type == "b") {
        if (content == "1" || content == "true")
            return XlsxValue{XlsxValue::Kind::Boolean, QStringLiteral("true")};
        if (content == "0" || content == "false")
            return XlsxValue{XlsxValue::Kind::Boolean, QStringLiteral("false")};
        return XlsxValue{XlsxValue::Kind::Text, fromUtf8(content)};
    }
    if (type == "e")
        return XlsxValue{XlsxValue::Kind::Error, fromUtf8(content)};
    if (type == "d") {
        if (const auto text = xlsx_text::storedDateText(content))
            return XlsxValue{XlsxValue::Kind::DateTime, QString::fromLatin1(*text)};
        return XlsxValue{XlsxValue::Kind::Text, fromUtf8(content)};
    }
    return numberOf(content, style);
}

std::optional<XlsxValue> GridBuilder::numberOf(std::string_view stored,
                                               std::string_view style) const {
    const std::vector<XlsxNumberStyle> &styles = m_context.cellStyles;
    // A cell without a format index has the first one.
    const auto index =
        style.empty() ? std::optional<std::size_t>(0) : wholeNumber(trimmed(style), styles.size());
    // An index that is unreadable or beyond the list means Plain, as does an empty list of styles.
    const XlsxNumberStyle numberStyle =
        index && *index < styles.size() ? styles[*index] : XlsxNumberStyle::Plain;
    if (numberStyle != XlsxNumberStyle::Plain) {
        // When either conversion gives nothing, the cell falls through to the plain number below.
        if (const auto value = xlsx_text::numberValue(stored)) {
            const auto text =
                numberStyle == XlsxNumberStyle::DateTime
                    ? xlsx_text::dateTimeText(*value, m_context.date1904)
                    : xlsx_text::timeText(*value, numberStyle == XlsxNumberStyle::Duration);
            if (text)
                return XlsxValue{XlsxValue::Kind::DateTime, QString::fromLatin1(*text)};
        }
    }
    if (const auto text = xlsx_text::numberText(stored))
        return XlsxValue{XlsxValue::Kind::Number, QString::fromLatin1(*text)};
    // Not a number after all: the stored text as it is.
    return XlsxValue{XlsxValue::Kind::Text, fromUtf8(stored)};
}

XlsxGrid GridBuilder::finish() {
    for (auto &row : m_grid)
        row.resize(m_width);
    // A member is not moved on return by itself; std::move avoids copying the grid and leaves the
    // builder spent.
    return std::move(m_grid);
}

} // namespace

XlsxGrid readGrid(XlsxPartStream &part, const XlsxSheetContext &context) {
    GridBuilder builder(context, part.limits());
    xlsx_xml::forEachChildBatch(part, {"worksheet", "sheetData"},
                                [&](const pugi::xml_node &fragment) { builder.addRows(fragment); });
    return builder.finish();
}

} // namespace xlsx_sheet
