// Whole workbooks from outside. An input that starts like a ZIP archive is read as it is; any
// other input is a list of parts that is zipped first (stored, so that mutations reach the XML
// unchanged), each part as a line "== <name>" followed by its content:
//   == xl/workbook.xml
//   <workbook>...
//   == xl/worksheets/sheet1.xml
//   ...
// The reader may refuse a workbook with the program's own failure; anything else escaping it,
// a crash, a hang or a grid that breaks its promises is a finding.

#include "FuzzSupport.h"
#include "service/Failure.h"
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include <charconv>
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
    try {
        const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes, limits);
        const QStringList names = workbook.sheetNames();
        for (int i = 0; i < names.size(); ++i) {
            try {
                const auto grid = workbook.sheetRows(i);
                const std::size_t width = grid.empty() ? 0 : grid.front().size();
                FUZZ_CHECK(grid.empty() || width > 0);
                FUZZ_CHECK(qint64(grid.size() * width) <= limits.maxCells);
                for (const auto &row : grid) {
                    FUZZ_CHECK(row.size() == width);
                    for (const auto &cell : row)
                        if (cell && cell->kind == XlsxValue::Kind::Number)
                            FUZZ_CHECK(isNumberText(cell->text));
                }
                if (verbose)
                    std::fprintf(stderr, "  sheet %d: %zu x %zu\n", i, grid.size(), width);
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
