// Whole workbooks from outside. An input that starts like a ZIP archive is read as it is; any
// other input is a list of parts that is zipped first (stored, so that mutations reach the XML
// unchanged), each part as a line "== <name>" followed by its content:
//   == xl/workbook.xml
//   <workbook>...
//   == xl/worksheets/sheet1.xml
//   ...
// The reader may refuse a workbook with the program's own failure; anything else escaping it,
// a crash, a hang, or a sheet or row records that break their promises is a finding.

#include "FuzzSupport.h"
#include "service/Failure.h"
#include "spreadsheet_import/SpreadsheetPayload.h"
#include "spreadsheet_import/SpreadsheetRows.h"
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

Parts partsOf(std::string_view input) {
    Parts parts;
    std::size_t at = input.starts_with("== ") ? 0 : input.find("\n== ");
    while (at != std::string_view::npos) {
        if (input[at] == '\n')
            ++at;
        const std::size_t nameEnd = input.find('\n', at);
        const std::string_view name = input.substr(
            at + 3, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - at - 3);
        const std::size_t contentStart =
            nameEnd == std::string_view::npos ? input.size() : nameEnd + 1;
        const std::size_t next = input.find("\n== ", contentStart);
        parts.emplace_back(std::string(name),
                           std::string(input.substr(contentStart, next == std::string_view::npos
                                                                      ? std::string_view::npos
                                                                      : next - contentStart)));
        at = next;
    }
    return parts;
}

QByteArray zipped(const Parts &parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    FUZZ_CHECK(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    FUZZ_CHECK(archive);
    zip_source_keep(buffer);
    for (const auto &[name, content] : parts) {
        zip_source_t *source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) { // a name twice, or an empty one
            zip_source_free(source);
            continue;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    QByteArray bytes;
    if (zip_close(archive) != 0) { // libzip refuses some names; the reader then sees no archive
        zip_discard(archive);
        zip_source_free(buffer);
        zip_error_fini(&error);
        return bytes;
    }
    // An archive without entries is not written at all.
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(qsizetype(stat.size));
        FUZZ_CHECK(zip_source_read(buffer, bytes.data(), stat.size) == zip_int64_t(stat.size));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A number's text form is digits, or a decimal in the shortest form that reads back.
bool isNumberText(const QString &text) {
    const std::string bytes = text.toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    return !bytes.empty() && error == std::errc() && end == bytes.data() + bytes.size() &&
           bytes.find(',') == std::string::npos;
}

// Rows down to the last one with a value (or the empty first row of a sheet without values),
// its own slot, numbers as number texts; the grid shows the same cells.
void checkSheet(const XlsxSheet &sheet, const XlsxLimits &limits) {
    const std::size_t rows = sheet.rowCount(), width = sheet.width();
    // Without any value, at most the empty first row of a sheet of valueless cells.
    FUZZ_CHECK(width > 0 || (rows <= 1 && sheet.valueCount() == 0));
    FUZZ_CHECK(rows > 0 || width == 0);
    FUZZ_CHECK(qint64(rows * width) <= limits.maxCells);
    FUZZ_CHECK(width == 0 || sheet.rowEnd(rows - 1) > sheet.rowBegin(rows - 1));
    std::size_t values = 0, widest = 0;
    qint64 textBytes = 0; // of every value but the booleans
    for (std::size_t row = 0; row < rows; ++row) {
        FUZZ_CHECK(sheet.rowBegin(row) <= sheet.rowEnd(row));
        for (std::size_t i = sheet.rowBegin(row); i < sheet.rowEnd(row); ++i, ++values) {
            const XlsxSheet::Cell cell = sheet.cell(i);
            FUZZ_CHECK(cell.column() < width);
            FUZZ_CHECK(i == sheet.rowBegin(row) || sheet.cell(i - 1).column() < cell.column());
            widest = std::max(widest, cell.column() + 1);
            const XlsxValue value = sheet.value(cell);
            if (value.kind == XlsxValue::Kind::Number)
                FUZZ_CHECK(isNumberText(value.text));
            FUZZ_CHECK(value.text.toStdString() == sheet.text(cell));
            if (value.kind != XlsxValue::Kind::Boolean)
                textBytes += qint64(sheet.text(cell).size());
        }
    }
    FUZZ_CHECK(values == sheet.valueCount() && widest == width);
    FUZZ_CHECK(textBytes <= limits.maxTextBytes);
    const XlsxGrid grid = sheet.grid();
    FUZZ_CHECK(grid.size() == rows);
    for (std::size_t row = 0; row < rows; ++row) {
        FUZZ_CHECK(grid[row].size() == width);
        for (std::size_t column = 0; column < width; ++column)
            FUZZ_CHECK(grid[row][column].has_value() == sheet.find(row, column).has_value());
    }
}

// Every record holds every key; the service's text of it is valid JSON. The request body is
// the payload's text, or a program failure once it would pass its limit.
void checkRecords(const std::shared_ptr<const XlsxSheet> &sheet) {
    constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    try {
        const SpreadsheetRows rows = spreadsheetRowsFromSheet(sheet);
        try {
            const QByteArray body = spreadsheetRequestText(
                QStringLiteral("1"), SpreadsheetType::customers, rows, std::nullopt, kMaxBodyBytes);
            FUZZ_CHECK(std::size_t(body.size()) <= kMaxBodyBytes);
            FUZZ_CHECK(
                body.toStdString() ==
                spreadsheetPayload(QStringLiteral("1"), SpreadsheetType::customers, rows).dump());
        } catch (const Failure &failure) {
            FUZZ_CHECK(failure.isProgramFailure());
        }
        FUZZ_CHECK(rows.uncalculatedFormulas() == sheet->uncalculatedFormulas());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QStringList record = rows.record(i);
            FUZZ_CHECK(record.size() == rows.keys().size());
            FUZZ_CHECK(std::any_of(record.cbegin(), record.cend(),
                                   [](const QString &value) { return !value.isEmpty(); }));
            for (qsizetype key = 0; key < record.size(); ++key)
                FUZZ_CHECK(record[key] == record[key].trimmed());
            (void)rows.recordJson(i).dump();
        }
    } catch (const Failure &) {
        FUZZ_CHECK(sheet->rowCount() == 0); // only "Planilha sem cabecalho."
    }
}

const bool verbose = qEnvironmentVariableIsSet("TRASVIK_FUZZ_VERBOSE");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const QByteArray bytes = input.starts_with("PK")
                                 ? QByteArray(input.data(), qsizetype(input.size()))
                                 : zipped(partsOf(input));
    // Small bounds keep each run fast; what they guard is the same at any size.
    XlsxLimits limits;
    limits.maxPartBytes = 16 << 20;
    limits.ratioFloorBytes = 1 << 20;
    limits.maxElementBytes = 4 << 20;
    limits.maxCells = 200'000;
    limits.maxTextBytes = 1 << 20;
    limits.maxPartEntries = 64;
    limits.maxArchiveEntries = 64;
    try {
        const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes, limits);
        const QStringList names = workbook.sheetNames();
        for (int i = 0; i < names.size(); ++i) {
            try {
                const auto sheet = std::make_shared<const XlsxSheet>(workbook.sheet(i));
                checkSheet(*sheet, limits);
                checkRecords(sheet);
                if (verbose)
                    std::fprintf(stderr, "  sheet %d: %zu x %zu, %zu formulas without a value\n", i,
                                 sheet->rowCount(), sheet->width(), sheet->uncalculatedFormulas());
            } catch (const Failure &failure) {
                if (verbose)
                    std::fprintf(stderr, "  sheet %d: %s\n", i, failure.what());
            }
        }
    } catch (const Failure &failure) {
        if (verbose)
            std::fprintf(stderr, "  workbook: %s\n", failure.what());
    }
    return 0;
}
