// Writes a large products workbook as a spreadsheet program saves it: one sheet of 22 columns,
// texts in the shared-strings part, numbers, bar codes, dates, times and booleans, every cell
// with its reference, Deflate at the default level.
//   xlsx-bench-generate <out.xlsx> [--rows N]      (default 100000 data rows, plus the header)

#include "BenchRandom.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>
#include <zip.h>

namespace {

// The position here is the column index used in main: entry 0 heads column A, entry 21 column V. A
// new column also needs its cell in the row loop, and the 22 in the loops and spans and the V in
// the dimension changed.
constexpr std::array<const char *, 22> kHeaders = {"Codigo",        "Codigo de Barras",
                                                   "Nome",          "Descricao",
                                                   "Categoria",     "Subcategoria",
                                                   "Marca",         "Unidade",
                                                   "Preco Venda",   "Preco Custo",
                                                   "Estoque",       "Estoque Minimo",
                                                   "NCM",           "CEST",
                                                   "CFOP",          "Aliquota ICMS",
                                                   "Peso",          "Ativo",
                                                   "Data Cadastro", "Hora Cadastro",
                                                   "Fornecedor",    "Observacao"};

// Text as XML character data ("Gama & Filhos" gives "Gama &amp; Filhos").
void appendEscaped(std::string &out, const std::string &text) {
    // Quotes stay as they are, which is valid because the result is placed between tags and not
    // inside an attribute.
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

// Gives each distinct text one index, in order of first use. The map finds the index of a text and
// the vector keeps the texts in index order, so m_items[i] is the text whose map value is i; both
// must grow together.
class SharedStrings {
public:
    std::size_t indexOf(const std::string &text) {
        // The size before the insertion is the index the text gets if it is new. For a known text
        // emplace changes nothing and found points to the earlier entry, so a second "UN" returns
        // the index of the first.
        const auto [found, added] = m_index.emplace(text, m_items.size());
        if (added)
            m_items.push_back(text);
        return found->second;
    }
    // Builds the whole part. The caller passes the number of cells that refer to a text, repeats
    // included, while uniqueCount comes from the stored texts.
    std::string xml(std::size_t uses) const {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                          "main\" count=\"" +
                          std::to_string(uses) + "\" uniqueCount=\"" +
                          std::to_string(m_items.size()) + "\">";
        for (const std::string &item : m_items) {
            // Without xml:space a reader may drop leading or trailing blanks. front() and back()
            // require a text of at least one character, so an empty one must not be put in the
            // table.
            const bool spaces = item.front() == ' ' || item.back() == ' ';
            out += spaces ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            appendEscaped(out, item);
            out += "</t></si>";
        }
        out += "</sst>";
        return out;
    }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::string> m_items;
};

// Turns a zero-based column into its letters, the last letter first. The letters run from A to Z
// with no zero digit, hence the minus one in each step: 21 gives "V", and 26 starts with c = 27,
// yields "A", goes on with c = 1 and ends as "AA".
std::string columnName(int column) {
    std::string name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// Cell writers; `reference` is the column letters plus the row number.
void textCell(std::string &out, const std::string &reference, std::size_t sharedIndex) {
    out += "<c r=\"" + reference + "\" t=\"s\"><v>" + std::to_string(sharedIndex) + "</v></c>";
}
// The style is a position in the cellXfs list of the styles part; 0 is the default and is left
// out. The stored text goes in unescaped, so it must be a plain number.
void numberCell(std::string &out, const std::string &reference, const std::string &stored,
                int style = 0) {
    out += "<c r=\"" + reference + "\"";
    if (style)
        out += " s=\"" + std::to_string(style) + "\"";
    out += "><v>" + stored + "</v></c>";
}

// Formats with a point as decimal separator whatever the locale, since to_chars ignores it, then
// trims: 12.50 at two places becomes "12.5" and 3.00 becomes "3". The test for a point keeps a
// whole number such as "100" from losing its own zeros.
std::string decimal(double value, int places) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
    std::string text(buffer, result.ptr);
    // As spreadsheet programs store them: no trailing zeros.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// The last argument 0 leaves the buffer with the caller, and libzip reads it only when the archive
// is closed. The content must therefore stay alive and unchanged until zip_close.
void addPart(zip_t *archive, const char *name, std::string &content) {
    zip_source_t *source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0)
        throw std::runtime_error(std::string("cannot add ") + name);
}

} // namespace

int main(int argc, char **argv) {
    const char *out = nullptr;
    long rows = 100000;
    // A second path, an unknown option or a "--rows" without a value clears out and ends the loop,
    // which leads to the usage text below. A row count that is not a number becomes 0 through atol
    // and is turned down there too.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::atol(argv[++i]);
        else if (argv[i][0] != '-' && !out)
            out = argv[i];
        else
            out = nullptr, i = argc;
    }
    if (!out || rows < 1) {
        std::fprintf(stderr, "usage: xlsx-bench-generate <out.xlsx> [--rows N]\n");
        return 2;
    }
    try {
        // One generator feeds the whole sheet, so adding, removing or moving a draw shifts the
        // values of the cells after it, and files from before and after such a change are no
        // longer comparable.
        BenchRandom random(20241215);
        // Gives 0 to n - 1; n must not be 0.
        const auto below = [&random](std::uint64_t n) { return random.next() % n; };
        SharedStrings strings;
        std::size_t uses = 0;
        const char *categories[] = {"Bebidas", "Mercearia", "Limpeza", "Higiene",    "Hortifruti",
                                    "Padaria", "Acougue",   "Frios",   "Laticinios", "Congelados"};
        const char *brands[] = {"Marca Alfa",     "Marca Beta", "Gama & Filhos", "Delta", "Epsilon",
                                "Zeta Alimentos", "Eta",        "Teta Ltda",     "Iota",  "Kapa"};
        const char *units[] = {"UN", "KG", "CX", "LT", "PC"};

        std::string sheet;
        // Room for about 820 bytes a row, so that the string is seldom or never copied while it
        // grows. It is only an estimate: longer rows still fit.
        sheet.reserve(std::size_t(rows) * 820);
        sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                 "<dimension ref=\"A1:V" +
                 std::to_string(rows + 1) +
                 "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                 "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
        // The letters are worked out once here, not again for every cell.
        std::vector<std::string> columns;
        for (int c = 0; c < 22; ++c)
            columns.push_back(columnName(c));
        sheet += "<row r=\"1\" spans=\"1:22\">";
        for (int c = 0; c < 22; ++c, ++uses)
            textCell(sheet, columns[c] + "1", strings.indexOf(kHeaders[c]));
        sheet += "</row>";
        // r is the row number in the sheet, where the header holds row 1. Data therefore starts at
        // 2, and r - 1 is the product number.
        for (long r = 2; r <= rows + 1; ++r) {
            const std::string n = std::to_string(r);
            const auto ref = [&](int c) { return columns[c] + n; };
            // Text cells of the data rows go through here so that uses stays equal to the number
            // of cells written with a shared index.
            const auto shared = [&](int c, const std::string &text) {
                textCell(sheet, ref(c), strings.indexOf(text));
                ++uses;
            };
            sheet += "<row r=\"" + n + "\" spans=\"1:22\">";
            numberCell(sheet, ref(0), std::to_string(r - 1));
            // The sum lies between 7890000000000 and 7899999999998, so it keeps thirteen digits.
            numberCell(sheet, ref(1), std::to_string(7890000000000LL + below(9999999999)));
            // The product number makes each name distinct, so the shared strings grow by at least
            // one entry per row. Columns such as brand and unit repeat a few texts instead.
            shared(2, "Produto " + std::to_string(r - 1) + " " + brands[below(10)]);
            shared(3, "Descricao do produto numero " + std::to_string(below(60000)) +
                          ", embalagem com " + std::to_string(1 + below(24)) + " unidades");
            shared(4, categories[below(10)]);
            shared(5, std::string(categories[below(10)]) + " " + std::to_string(below(20)));
            shared(6, brands[below(10)]);
            shared(7, units[below(5)]);
            // Prices run from 0.5 to 1000.49; the cost below is 63% of the price with up to four
            // decimals, so 10 gives "6.3".
            const double price = double(below(100000)) / 100.0 + 0.5;
            numberCell(sheet, ref(8), decimal(price, 2), 2);
            numberCell(sheet, ref(9), decimal(price * 0.63, 4), 2);
            numberCell(sheet, ref(10), std::to_string(below(5000)));
            numberCell(sheet, ref(11), std::to_string(below(50)));
            // This code and the next consist of digits but are stored as shared texts, unlike the
            // bar code above, which is a number cell.
            shared(12, std::to_string(10000000 + below(89999999)));
            shared(13, std::to_string(100000 + below(8999999)));
            numberCell(sheet, ref(14), below(2) ? "5102" : "5405");
            // A whole part from 0 to 24 plus an optional half, so 24.5 is the highest value.
            numberCell(sheet, ref(15), decimal(double(below(25)) + 0.5 * double(below(2)), 2), 2);
            numberCell(sheet, ref(16), decimal(double(below(100000)) / 1000.0, 3));
            // A boolean cell has its own type mark and so bypasses the cell writers; nine draws in
            // ten give 1.
            sheet += "<c r=\"" + ref(17) + "\" t=\"b\"><v>" + (below(10) ? "1" : "0") + "</v></c>";
            // A date is stored as a count of days, and only style 1 makes it show as a date.
            numberCell(sheet, ref(18), std::to_string(40000 + below(5500)), 1);
            // A time is stored as a fraction of a day: second 43200 gives "0.5", shown as 12:00:00
            // by style 3. The draw stops at 86399, so the value stays below 1, and the 17 places
            // keep single seconds apart.
            numberCell(sheet, ref(19), decimal(double(below(86400)) / 86400.0, 17), 3);
            shared(20, "Fornecedor " + std::to_string(below(800)));
            // About three rows in four get no cell in column V at all, not an empty one, so a
            // reader meets rows that end before the last column.
            if (below(4) == 0)
                shared(21, "Observacao " + std::to_string(below(1000)));
            sheet += "</row>";
        }
        sheet += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                 "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";

        // Must come after the last cell is written, since only then are the table and the number
        // of uses complete.
        std::string sharedStrings = strings.xml(uses);
        // Each Override names a part added to the archive below, with a leading slash. A part that
        // is renamed there must be renamed here and in the relationships as well.
        std::string types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
            "Extension=\"rels\" ContentType=\"application/"
            "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
            "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
            "PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
            "PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/><Override "
            "PartName=\"/xl/styles.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
        const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships/";
        std::string rootRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
            rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
        // The sheet's r:id is looked up in the workbook relationships below, where rId1 leads to
        // the worksheet.
        std::string workbook =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<workbookPr/><bookViews><workbookView/></bookViews><sheets><sheet name=\"Produtos\" "
            "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        // Targets are relative to the folder of the workbook, so "styles.xml" means xl/styles.xml.
        std::string workbookRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            rel +
            "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
            rel + "styles\" Target=\"styles.xml\"/></Relationships>";
        // The order of the xf entries is what the style numbers of the cells refer to: 0 plain, 1
        // date, 2 number with two decimals, 3 the hh:mm:ss format defined here. A new style
        // belongs at the end, with the count raised.
        std::string styles =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts "
            "count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm:ss\"/></numFmts><fonts "
            "count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><cellXfs "
            "count=\"4\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" "
            "applyNumberFormat=\"1\"/><xf numFmtId=\"4\" fontId=\"0\" applyNumberFormat=\"1\"/>"
            "<xf numFmtId=\"164\" fontId=\"0\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";

        int error = 0;
        // ZIP_TRUNCATE discards what an existing file at this path held, so no old parts remain.
        zip_t *archive = zip_open(out, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive)
            throw std::runtime_error(std::string("cannot create ") + out);
        addPart(archive, "[Content_Types].xml", types);
        addPart(archive, "_rels/.rels", rootRels);
        addPart(archive, "xl/workbook.xml", workbook);
        addPart(archive, "xl/_rels/workbook.xml.rels", workbookRels);
        addPart(archive, "xl/styles.xml", styles);
        addPart(archive, "xl/sharedStrings.xml", sharedStrings);
        addPart(archive, "xl/worksheets/sheet1.xml", sheet);
        // Compressing and writing happen in this call, so a full disk or an unwritable folder may
        // show up only here.
        if (zip_close(archive) != 0)
            throw std::runtime_error(std::string("cannot write ") + out);
        // Both sizes are those before compression.
        std::printf("%s: %ld rows x 22 columns, sheet XML %.1f MB, shared strings %.1f MB\n", out,
                    rows, double(sheet.size()) / 1048576.0,
                    double(sharedStrings.size()) / 1048576.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "xlsx-bench-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
