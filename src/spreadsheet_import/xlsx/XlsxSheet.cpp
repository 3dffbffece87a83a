/*
 * Keeps a sheet's cells as 64-bit words, each with a column, a storage kind and a payload, in
 * fixed-size blocks with a table of where each row ends; texts that don't fit the word sit in an
 * arena or the shared-string table. The builder's add functions all lead to add(), which appends
 * while cells come in ascending order and, from the first that doesn't, notes each cell's row for
 * a sort at the end. finish() does that sort and gives the sheet up, so it comes last. Rows and
 * columns count from 1 in the builder and from 0 in the sheet.
 */
#include "spreadsheet_import/xlsx/XlsxSheet.h"

#include "service/Failure.h"

#include <QByteArray>
#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// Texts share blocks of this size; a longer one gets a block of its own.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kOwnBlockBytes = kBlockBytes / 4;
// A handle is the block's index above 27 bits of offset: block 3 at offset 100 is 3 * 134,217,728
// + 100. Offsets stay below 1 MiB, since a text with a block of its own starts at 0.
constexpr int kOffsetBits = 27;

// Short numbers are read in place from the bytes of their cell.
static_assert(std::endian::native == std::endian::little);

// Seven bits of the length go in each byte, lowest first, and the top bit says that more follow:
// 127 takes one byte, and 300 takes two, AC 02.
std::size_t lengthBytes(std::size_t length) {
    std::size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

// "A" for column 1, "XFD" for 16384.
QString columnName(std::size_t column) {
    // These letters have no zero digit, hence the `- 1`: 28 gives B from 27 % 26, then 27 / 26 = 1
    // gives A, so "AB".
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (column - 1) % 26)));
    return name;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::uint64_t XlsxTextArena::add(std::string_view text) {
    // As QString::fromUtf8 reads it, so that every later reading of the text agrees.
    QByteArray valid;
    if (!isAscii(text)) {
        // Reading and writing the text back turns invalid UTF-8 into U+FFFD; `valid` is declared
        // outside since `text` may point into it from here on.
        valid = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
        if (std::string_view(valid.constData(), std::size_t(valid.size())) != text)
            text = std::string_view(valid.constData(), std::size_t(valid.size()));
    }
    const std::size_t needed = lengthBytes(text.size()) + text.size();
    if (needed > kOwnBlockBytes) {
        m_blocks.push_back(std::make_unique<char[]>(needed));
        m_used = m_capacity = needed;
    } else if (m_used + needed > m_capacity) {
        m_blocks.push_back(std::make_unique<char[]>(kBlockBytes));
        m_used = 0;
        m_capacity = kBlockBytes;
    }
    // The two are equal only right after a block for a single text was made; a full shared block
    // has been replaced above, as `needed` is at least 1.
    const std::size_t offset = m_used == m_capacity ? 0 : m_used;
    char *out = m_blocks.back().get() + offset;
    std::size_t length = text.size();
    while (length >= 0x80) {
        *out++ = char(0x80 | (length & 0x7F));
        length >>= 7;
    }
    *out++ = char(length);
    if (!text.empty()) // an empty view may have no data at all
        std::memcpy(out, text.data(), text.size());
    if (needed <= kOwnBlockBytes)
        m_used += needed;
    return (std::uint64_t(m_blocks.size() - 1) << kOffsetBits) | offset;
}

std::string_view XlsxTextArena::at(std::uint64_t handle) const {
    // The blocks don't move once made, so a view stays good while later texts are added.
    const char *in = m_blocks[handle >> kOffsetBits].get() + (handle & ((1u << kOffsetBits) - 1));
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        length |= std::size_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    return {in, length};
}

XlsxSheet::XlsxSheet()
    : m_sharedStrings(std::make_shared<const XlsxSharedStrings>())
    , m_texts(std::make_shared<XlsxTextArena>()) {}

std::optional<XlsxSheet::Cell> XlsxSheet::find(std::size_t row, std::size_t column) const {
    if (row >= rowCount())
        return std::nullopt;
    // A binary search for the first cell at or after the column; it relies on the columns rising
    // within a row, which add() and sortUnordered() see to.
    std::size_t low = rowBegin(row), high = rowEnd(row);
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (cell(middle).column() < column)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < rowEnd(row) && cell(low).column() == column)
        return cell(low);
    return std::nullopt;
}

XlsxValue::Kind XlsxSheet::kind(Cell cell) const {
    switch (storageOf(cell)) {
    case Number:
    case ShortNumber:
        return XlsxValue::Kind::Number;
    case DateTime:
        return XlsxValue::Kind::DateTime;
    case Error:
        return XlsxValue::Kind::Error;
    case Boolean:
        return XlsxValue::Kind::Boolean;
    default:
        return XlsxValue::Kind::Text;
    }
}

// Nothing is copied: a short number's view points into the cell's own word, so it lasts only as
// long as the sheet's blocks.
std::string_view XlsxSheet::text(Cell cell) const {
    switch (storageOf(cell)) {
    case Shared:
        return m_sharedStrings->at(std::size_t(payloadOf(cell)));
    case Boolean:
        return payloadOf(cell) ? std::string_view("true") : std::string_view("false");
    case Empty:
        return {};
    case ShortNumber:
        // The characters sit in the word's last bytes, where the payload's eighth bit starts.
        return {reinterpret_cast<const char *>(cell.m_word) + 3, std::size_t(payloadOf(cell) & 7)};
    default:
        return m_texts->at(payloadOf(cell));
    }
}

XlsxValue XlsxSheet::value(Cell cell) const {
    const std::string_view bytes = text(cell);
    return XlsxValue{kind(cell), QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))};
}

XlsxGrid XlsxSheet::grid() const {
    XlsxGrid rows(rowCount());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row].resize(m_width);
        for (std::size_t i = rowBegin(row); i < rowEnd(row); ++i)
            rows[row][cell(i).column()] = value(cell(i));
    }
    return rows;
}

XlsxSheet XlsxSheet::fromGrid(const XlsxGrid &grid) {
    XlsxSheetBuilder builder(nullptr, INT64_MAX, INT64_MAX, QString());
    for (std::size_t row = 0; row < grid.size(); ++row) {
        for (std::size_t column = 0; column < grid[row].size(); ++column) {
            const std::optional<XlsxValue> &value = grid[row][column];
            if (!value)
                continue;
            const QByteArray text = value->text.toUtf8();
            // The word keeps a boolean as 1 or 0, so one with any other text is stored as Text and
            // loses its kind.
            if (value->kind == XlsxValue::Kind::Boolean && (text == "true" || text == "false"))
                builder.addBoolean(row + 1, column + 1, text == "true");
            else
                builder.addText(row + 1, column + 1, value->kind,
                                std::string_view(text.constData(), std::size_t(text.size())));
        }
    }
    return builder.finish();
}

XlsxSheetBuilder::XlsxSheetBuilder(std::shared_ptr<const XlsxSharedStrings> sharedStrings,
                                   std::int64_t maxSlots, std::int64_t maxTextBytes,
                                   QString sheetName)
    // Cell indexes are 32 bits wide.
    : m_maxSlots(std::min<std::int64_t>(maxSlots, UINT32_MAX))
    , m_maxTextBytes(maxTextBytes)
    , m_sheetName(std::move(sheetName)) {
    if (sharedStrings)
        m_sheet.m_sharedStrings = std::move(sharedStrings);
}

void XlsxSheetBuilder::countText(std::size_t row, std::size_t bytes) {
    m_textBytes += std::int64_t(bytes);
    if (m_textBytes > m_maxTextBytes)
        throw Failure::program(
            QStringLiteral("A aba %1 passa do limite de %2 MB de texto nas celulas na linha %3. "
                           "Divida a planilha em partes menores e tente de novo.")
                .arg(m_sheetName, QString::number(m_maxTextBytes >> 20), QString::number(row)));
}

void XlsxSheetBuilder::addShared(std::size_t row, std::size_t column, std::size_t index) {
    countText(row, m_sheet.m_sharedStrings->at(index).size());
    add(row, column, Storage::Shared, index);
}

void XlsxSheetBuilder::addText(std::size_t row, std::size_t column, XlsxValue::Kind kind,
                               std::string_view text) {
    countText(row, text.size());
    Storage storage = Storage::Text;
    // Text that isn't ASCII has to go through the arena, which is where invalid UTF-8 is replaced.
    if (kind == XlsxValue::Kind::Number && text.size() <= XlsxSheet::kShortNumberBytes &&
        isAscii(text)) {
        // "19.9" gives the length 4 in the low bits, then '1', '9', '.' and '9' from bits 7, 15,
        // 23 and 31 on. text() reads them from byte 3 of the word, so kPayloadShift + 7 has to be
        // 24.
        std::uint64_t payload = text.size();
        for (std::size_t i = 0; i < text.size(); ++i)
            payload |= std::uint64_t(static_cast<unsigned char>(text[i])) << (7 + 8 * i);
        add(row, column, Storage::ShortNumber, payload);
        return;
    }
    if (kind == XlsxValue::Kind::Number)
        storage = Storage::Number;
    else if (kind == XlsxValue::Kind::DateTime)
        storage = Storage::DateTime;
    else if (kind == XlsxValue::Kind::Error)
        storage = Storage::Error;
    const std::uint64_t handle = m_sheet.m_texts->add(text);
    // An invalid sequence grew into U+FFFD on the way in.
    const std::size_t stored = m_sheet.m_texts->at(handle).size();
    // One bad byte can become three, and the limit has to hold for what is stored; text that
    // shrank isn't credited.
    if (stored > text.size())
        countText(row, stored - text.size());
    add(row, column, storage, handle);
}

void XlsxSheetBuilder::addBoolean(std::size_t row, std::size_t column, bool value) {
    add(row, column, Storage::Boolean, value ? 1 : 0);
}

void XlsxSheetBuilder::addEmpty(std::size_t row, std::size_t column) {
    add(row, column, Storage::Empty, 0);
}

void XlsxSheetBuilder::add(std::size_t row, std::size_t column, Storage storage,
                           std::uint64_t payload) {
    // Strictly after the last cell stored: the same slot again counts as out of order, and once
    // that has happened no later cell is in order.
    const bool inOrder =
        !m_unordered && (row > m_lastRow || (row == m_lastRow && column > m_lastColumn));
    m_sawCell = true;
    // Nothing earlier to take the place of.
    if (storage == Storage::Empty && (inOrder || row > m_rows || column > m_sheet.m_width))
        return;
    // Checked before anything grows: one far cell would otherwise make a huge sheet. Every
    // cell counts once it came out of order, since the later ones of a slot replace the
    // earlier only at the end.
    const std::size_t rows = std::max(m_rows, row);
    // Cells at A1 and XFD1048576 alone make 1,048,576 * 16,384 = 17,179,869,184 slots, far beyond
    // the default 20,000,000.
    const std::size_t width = std::max(m_sheet.m_width, column);
    if (std::int64_t(m_sheet.m_cellCount) >= m_maxSlots)
        throw Failure::program(QStringLiteral("A aba %1 passa do limite de %2 celulas.")
                                   .arg(m_sheetName, QString::number(m_maxSlots)));
    // Few cells, but far apart: the grid up to the far one is what would not fit.
    if (storage != Storage::Empty && std::int64_t(rows) * std::int64_t(width) > m_maxSlots)
        throw Failure::program(
            QStringLiteral("A aba %1 vai ate a celula %2 (%3 linhas por %4 colunas), alem do "
                           "limite de %5 celulas de area. Apague o que houver fora da tabela e "
                           "salve de novo.")
                .arg(m_sheetName, columnName(column) + QString::number(row), QString::number(rows),
                     QString::number(width), QString::number(m_maxSlots)));
    if (inOrder) {
        std::vector<std::uint32_t> &ends = m_sheet.m_rowEnds;
        // Rows skipped over end where the last one did. With two cells in row 1 and the next in
        // row 4, the ends grow from 2 to 2, 2, 2, 2, and the append then makes the last 3.
        if (row > ends.size())
            ends.resize(row, std::uint32_t(m_sheet.m_cellCount));
        append(column, storage, payload);
        ends[row - 1] = std::uint32_t(m_sheet.m_cellCount);
        m_lastRow = row;
        m_lastColumn = column;
    } else {
        if (!m_unordered)
            startUnordered();
        // Runs parallel to the words, one row per cell, so each append in this mode needs its
        // push.
        m_cellRows.push_back(std::uint32_t(row - 1));
        append(column, storage, payload);
    }
    if (storage != Storage::Empty) {
        m_rows = rows;
        m_sheet.m_width = width;
    }
}

void XlsxSheetBuilder::append(std::size_t column, Storage storage, std::uint64_t payload) {
    const std::size_t index = m_sheet.m_cellCount;
    // A new block is due at each multiple of kBlockCells; the masks and shifts hold only while
    // that is a power of two, 1 << kBlockShift.
    if ((index & (XlsxSheet::kBlockCells - 1)) == 0)
        m_sheet.m_blocks.push_back(std::make_unique<std::uint64_t[]>(XlsxSheet::kBlockCells));
    m_sheet.m_blocks[index >> XlsxSheet::kBlockShift][index & (XlsxSheet::kBlockCells - 1)] =
        std::uint64_t(column - 1) | (std::uint64_t(storage) << XlsxSheet::kStorageShift) |
        (payload << XlsxSheet::kPayloadShift);
    ++m_sheet.m_cellCount;
}

void XlsxSheetBuilder::startUnordered() {
    m_unordered = true;
    m_cellRows.reserve(m_sheet.m_cellCount + 1);
    // The rows of the cells so far are known only from the row ends, so they are written out
    // before those are cleared.
    for (std::size_t row = 0; row < m_sheet.rowCount(); ++row)
        for (std::size_t i = m_sheet.rowBegin(row); i < m_sheet.rowEnd(row); ++i)
            m_cellRows.push_back(std::uint32_t(row));
    m_sheet.m_rowEnds.clear();
}

// The cells by slot, the last of each slot kept, the empty ones dropped.
void XlsxSheetBuilder::sortUnordered() {
    // The new sheet starts with no cells, as append() needs. The shared pointers are carried over,
    // so the payloads stay valid as handles and indexes and no text is copied.
    const XlsxSheet unsorted = std::exchange(m_sheet, XlsxSheet());
    m_sheet.m_sharedStrings = unsorted.m_sharedStrings;
    m_sheet.m_texts = unsorted.m_texts;
    m_sheet.m_uncalculatedFormulas = unsorted.m_uncalculatedFormulas;
    const auto slot = [&](std::uint32_t i) {
        return std::pair(m_cellRows[i], unsorted.cell(i).column());
    };
    std::vector<std::uint32_t> order(unsorted.m_cellCount);
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so cells of one slot keep the order they came in and the last of a run is the
    // newest.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return slot(a) < slot(b); });
    // B2 = 5, A1 = 1, then B2 empty sorts to A1, B2 = 5, B2 empty: the 5 is passed over for the
    // cell after it, that one is empty and dropped, and A1 alone remains.
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t i = order[k];
        if (k + 1 < order.size() && slot(order[k + 1]) == slot(i))
            continue;
        const XlsxSheet::Cell cell = unsorted.cell(i);
        if (XlsxSheet::storageOf(cell) == Storage::Empty)
            continue;
        const std::size_t row = std::size_t(m_cellRows[i]) + 1;
        std::vector<std::uint32_t> &ends = m_sheet.m_rowEnds;
        if (row > ends.size())
            ends.resize(row, std::uint32_t(m_sheet.m_cellCount));
        append(cell.column() + 1, XlsxSheet::storageOf(cell), XlsxSheet::payloadOf(cell));
        ends[row - 1] = std::uint32_t(m_sheet.m_cellCount);
        // Computed afresh, since the replaced or cleared cells may have been the widest.
        m_sheet.m_width = std::max(m_sheet.m_width, cell.column() + 1);
    }
    m_cellRows = {};
}

XlsxSheet XlsxSheetBuilder::finish() {
    if (m_unordered)
        sortUnordered();
    // A sheet of cells without values (formatted, say) still has its first row, an empty
    // header; only a sheet without any cell has none ("Planilha sem cabecalho.").
    if (m_sheet.m_rowEnds.empty() && m_sawCell)
        m_sheet.m_rowEnds.push_back(0);
    // The sheet is moved out, so the builder can't be used again after this.
    return std::move(m_sheet);
}
