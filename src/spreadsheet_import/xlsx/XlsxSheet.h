#pragma once

#include "spreadsheet_import/xlsx/XlsxValue.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// A sheet as a rectangular grid of values, std::nullopt where a slot holds no value.
using XlsxGrid = std::vector<std::vector<std::optional<XlsxValue>>>;

// UTF-8 texts kept end to end in blocks of their own, each reached by a handle. Blocks never
// move, so the arena grows without a copy of what it holds; every text is valid UTF-8 (an
// invalid sequence becomes U+FFFD on the way in, as QString::fromUtf8 reads it).
class XlsxTextArena {
public:
    XlsxTextArena() = default;
    XlsxTextArena(const XlsxTextArena &) = delete;
    XlsxTextArena &operator=(const XlsxTextArena &) = delete;
    XlsxTextArena(XlsxTextArena &&) = default;
    XlsxTextArena &operator=(XlsxTextArena &&) = default;

    // Handles fit in 47 bits.
    std::uint64_t add(std::string_view text);
    std::string_view at(std::uint64_t handle) const;

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_used = 0;     // bytes used in the last block
    std::size_t m_capacity = 0; // its size
};

// A workbook's shared-string table: the texts in table order.
class XlsxSharedStrings {
public:
    std::size_t size() const { return m_handles.size(); }
    std::string_view at(std::size_t index) const { return m_texts.at(m_handles[index]); }
    void append(std::string_view text) { m_handles.push_back(m_texts.add(text)); }

private:
    XlsxTextArena m_texts;
    std::vector<std::uint64_t> m_handles;
};

// One sheet's cells that hold a value, compactly: eight bytes a cell, a shared string by its
// index, other texts in an arena. Rows run from row 1 down to the last row with a value and
// are as wide as the right-most value; slots without a value cost nothing. Immutable once
// built; shares the workbook's shared strings.
class XlsxSheet {
public:
    // One cell with a value, valid as long as its sheet.
    class Cell {
    public:
        std::size_t column() const { return std::size_t(*m_word & kColumnMask); } // from 0
    private:
        friend class XlsxSheet;
        friend class XlsxSheetBuilder;
        static constexpr std::uint64_t kColumnMask = (1u << 14) - 1;
        // Column (14 bits), storage (3 bits), payload (47 bits).
        const std::uint64_t *m_word = nullptr;
    };

    XlsxSheet();

    std::size_t rowCount() const { return m_rowEnds.size(); }
    std::size_t width() const { return m_width; }
    std::size_t valueCount() const { return m_cellCount; }
    // Cells of formulas the saving program did not calculate: no stored result, or an empty
    // one where the result cannot be an empty text.
    std::size_t uncalculatedFormulas() const { return m_uncalculatedFormulas; }

    // The cells of row `row` (from 0) by index, in column order: [rowBegin, rowEnd).
    std::size_t rowBegin(std::size_t row) const { return row == 0 ? 0 : m_rowEnds[row - 1]; }
    std::size_t rowEnd(std::size_t row) const { return m_rowEnds[row]; }
    Cell cell(std::size_t index) const {
        Cell cell;
        cell.m_word = &m_blocks[index >> kBlockShift][index & (kBlockCells - 1)];
        return cell;
    }
    // The cell of a slot; none when the slot holds no value.
    std::optional<Cell> find(std::size_t row, std::size_t column) const;

    XlsxValue::Kind kind(Cell cell) const;
    // The value's text form in UTF-8 (see XlsxValue::text).
    std::string_view text(Cell cell) const;
    XlsxValue value(Cell cell) const;

    XlsxGrid grid() const;
    // A sheet of the grid's values (for records that were not read from a file).
    static XlsxSheet fromGrid(const XlsxGrid &grid);

private:
    friend class XlsxSheetBuilder;
    // Where a cell's value lives: the payload is a shared-string index, an arena handle, the
    // boolean itself, or a number of up to five characters: its length, and the characters in
    // the cell's last five bytes.
    enum Storage : std::uint64_t {
        Shared,
        Text,
        Number,
        DateTime,
        Error,
        Boolean,
        Empty,
        ShortNumber
    };
    static constexpr int kStorageShift = 14;
    static constexpr int kPayloadShift = 17;
    static constexpr std::size_t kShortNumberBytes = 5;
    static Storage storageOf(Cell cell) { return Storage((*cell.m_word >> kStorageShift) & 7); }
    static std::uint64_t payloadOf(Cell cell) { return *cell.m_word >> kPayloadShift; }
    static constexpr std::size_t kBlockShift = 16;
    static constexpr std::size_t kBlockCells = std::size_t(1) << kBlockShift;

    std::shared_ptr<const XlsxSharedStrings> m_sharedStrings;
    std::shared_ptr<XlsxTextArena> m_texts;
    // Cells in blocks that never move, row after row.
    std::vector<std::unique_ptr<std::uint64_t[]>> m_blocks;
    std::size_t m_cellCount = 0;
    // Where each row's cells end.
    std::vector<std::uint32_t> m_rowEnds;
    std::size_t m_width = 0;
    std::size_t m_uncalculatedFormulas = 0;
};

// Builds a sheet from cells in any order: the later of two cells in one slot wins, a cell
// without a value included. Cells come in order in every workbook a program saves; the other
// order is sorted once at the end.
class XlsxSheetBuilder {
public:
    // `maxSlots` bounds the cells and rows times width, `maxTextBytes` the texts of the cells
    // (a shared string once per cell); `sheetName` names the sheet in the failures.
    XlsxSheetBuilder(std::shared_ptr<const XlsxSharedStrings> sharedStrings, std::int64_t maxSlots,
                     std::int64_t maxTextBytes, QString sheetName);

    // Row and column from 1.
    void addShared(std::size_t row, std::size_t column, std::size_t index);
    void addText(std::size_t row, std::size_t column, XlsxValue::Kind kind, std::string_view text);
    void addBoolean(std::size_t row, std::size_t column, bool value);
    // A cell without a value: it only takes the place of an earlier one.
    void addEmpty(std::size_t row, std::size_t column);
    void countUncalculatedFormula() { ++m_sheet.m_uncalculatedFormulas; }

    XlsxSheet finish();

private:
    using Storage = XlsxSheet::Storage;
    void add(std::size_t row, std::size_t column, Storage storage, std::uint64_t payload);
    void countText(std::size_t row, std::size_t bytes);
    void append(std::size_t column, Storage storage, std::uint64_t payload);
    void startUnordered();
    void sortUnordered();

    XlsxSheet m_sheet;
    std::int64_t m_maxSlots;
    std::int64_t m_maxTextBytes;
    std::int64_t m_textBytes = 0;
    QString m_sheetName;
    // Rows down to the last value (the sheet's width is kept in it).
    std::size_t m_rows = 0;
    bool m_sawCell = false;
    // The slot of the last cell placed; a cell after it keeps the order.
    std::size_t m_lastRow = 0;
    std::size_t m_lastColumn = 0;
    // The row of each cell, once cells came out of order.
    bool m_unordered = false;
    std::vector<std::uint32_t> m_cellRows;
};
