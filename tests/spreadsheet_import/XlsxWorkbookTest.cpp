/*
 * Builds small XLSX packages in memory, reads them back and compares the resulting grids, value
 * kinds and failure messages. A Book or a list of named parts is filled with XML fragments, turned
 * into archive bytes and handed to XlsxWorkbook, from which rows are taken by sheet index. Parts
 * can be swapped or removed before zipping to form unusual or broken packages. The refusal table
 * pairs such bytes with limits and an expected message, and its test both opens the workbook and
 * reads its sheets, since a failure may come at either stage. Two tests go through real paths on
 * disk.
 */
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"
#include "XlsxTestWorkbook.h"
#include "service/Failure.h"
#include "support/FifoFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace xlsx_test;

// Needed so that value kinds and whole limit sets can be columns of the data tables.
Q_DECLARE_METATYPE(XlsxValue::Kind)
Q_DECLARE_METATYPE(XlsxLimits)

namespace {

using Grid = std::vector<std::vector<std::optional<XlsxValue>>>;

// One line per grid row, slots joined by "|", "-" for an empty slot: the shape at a glance.
QStringList render(const Grid &grid) {
    // An empty slot and an empty text look different here: a row of 1, nothing and "" renders as
    // "1|-|". Likewise a grid with one row of no slots gives a list with one empty string, while a
    // grid without rows gives an empty list.
    QStringList lines;
    for (const auto &row : grid) {
        QStringList slots;
        for (const auto &cell : row)
            slots.append(cell ? cell->text : QStringLiteral("-"));
        lines.append(slots.join(QLatin1Char('|')));
    }
    return lines;
}

// The workbook is a temporary that dies at the end of the statement; the caller gets a Grid of its
// own. The limits are left at their defaults.
Grid firstSheet(const QByteArray &bytes) {
    return XlsxWorkbook::fromBytes(bytes).sheetRows(0);
}

// Cell formats used by the number tests: index -> number format.
const char *const kNumFmts = "<numFmt numFmtId=\"164\" formatCode=\"h:mm\"/>"
                             "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy hh:mm\"/>"
                             "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm:ss\"/>"
                             "<numFmt numFmtId=\"167\" formatCode=\"#,##0.00 &quot;dias&quot;\"/>";
// A cell's s attribute is a position in this list, not a format id: s="3" picks 165, which
// kNumFmts gives as "dd/mm/yyyy hh:mm". Inserting an entry in the middle would shift the style
// numbers used by the rows of numberCells_data.
const char *const kCellXfs = "<xf numFmtId=\"0\"/>"   // 0 general
                             "<xf numFmtId=\"14\"/>"  // 1 built-in date
                             "<xf numFmtId=\"164\"/>" // 2 time
                             "<xf numFmtId=\"165\"/>" // 3 date and time
                             "<xf numFmtId=\"166\"/>" // 4 elapsed
                             "<xf numFmtId=\"167\"/>" // 5 words in quotes
                             "<xf numFmtId=\"2\"/>"   // 6 built-in 0.00
                             "<xf numFmtId=\"21\"/>"; // 7 built-in time

} // namespace

// The tests share no members, and each one builds its own package, so they can be run singly or in
// a different order.
class XlsxWorkbookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shared strings and inline strings must come out alike: formatted runs are joined into one
    // text, entities are decoded, and marked blanks are kept. The phonetic text in rPh is an
    // annotation, so "hint" must not show up in the result.
    void strings() {
        Book book;
        book.sharedStrings = "<si><t>Nome</t></si>"
                             "<si><r><t>Pre</t></r><r><rPr><b/></rPr><t>&#231;o</t></r>"
                             "<rPh sb=\"0\" eb=\"1\"><t>hint</t></rPh></si>"
                             "<si><t xml:space=\"preserve\">  </t></si>"
                             "<si><t>A &amp; B &lt;C&gt;</t></si>";
        // With t="s" the value is a zero-based index into the shared strings; inlineStr carries
        // the text in the cell itself. The str cell holds a formula along with its stored result,
        // and the result is what counts.
        book.sheets[0].second =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
            "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Caf\xC3\xA9</t></is></c>"
            "<c r=\"B2\" t=\"inlineStr\"><is><r><t>Bom</t></r><r><t xml:space=\"preserve\"> "
            "</t></r><r><t>Dia</t></r></is></c>"
            "<c r=\"C2\" t=\"inlineStr\"><is><t><![CDATA[<b>]]>&amp;</t></is></c>"
            "<c r=\"D2\" t=\"str\"><f>A1&amp;B1</f><v>NomePre\xC3\xA7o</v></c></row>";
        // Inside CDATA the characters <b> are plain text, so they survive as written and join the
        // decoded ampersand after them.
        const Grid grid = firstSheet(book.bytes());
        QCOMPARE(render(grid), QStringList({"Nome|Pre\u00E7o|  |A & B <C>",
                                            "Caf\u00E9|Bom Dia|<b>&|NomePre\u00E7o"}));
        // The comparison above already failed and returned if a slot was empty, so the cells can
        // be dereferenced without a check.
        for (const auto &row : grid)
            for (const auto &cell : row)
                QCOMPARE(cell->kind, XlsxValue::Kind::Text);
    }

    // The style column is an index into kCellXfs. Times and elapsed times have no kind of their
    // own: they are reported as DateTime, and just their text differs from that of a date.
    void numberCells_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::addColumn<XlsxValue::Kind>("kind");
        const auto number = XlsxValue::Kind::Number;
        const auto date = XlsxValue::Kind::DateTime;
        QTest::newRow("stored zeros") << "5.00" << 0 << false << "5" << number;
        QTest::newRow("decimal") << "19.9" << 0 << false << "19.9" << number;
        QTest::newRow("exponent") << "1E5" << 0 << false << "100000.0" << number;
        QTest::newRow("bar code") << "7890000000011" << 0 << false << "7890000000011" << number;
        QTest::newRow("formatted with decimals") << "3" << 6 << false << "3" << number;
        // The format contains the letter d inside quotes; reading it as a day would turn this
        // price-like number into a date.
        QTest::newRow("quoted words are no date") << "1234.5" << 5 << false << "1234.5" << number;
        QTest::newRow("built-in date")
            << "45366" << 1 << false << "2024-03-15T00:00:00.000Z" << date;
        QTest::newRow("1904 date") << "43904" << 1 << true << "2024-03-15T00:00:00.000Z" << date;
        QTest::newRow("custom date and time")
            << "45366.75" << 3 << false << "2024-03-15T18:00:00.000Z" << date;
        QTest::newRow("custom time") << "0.3125" << 2 << false << "07:30:00" << date;
        // A time format shows the time of day and drops the whole days, whereas the elapsed format
        // in the next row counts them in: 1.5 days are 36 hours.
        QTest::newRow("built-in time") << "45366.3125" << 7 << false << "07:30:00" << date;
        QTest::newRow("elapsed time") << "1.5" << 4 << false << "36:00:00" << date;
        QTest::newRow("date before 1900")
            << "-18109" << 1 << false << "1850-06-01T00:00:00.000Z" << date;
        // A negative serial has no time text, so the cell falls back to its number instead of
        // being lost or refused.
        QTest::newRow("negative time stays a number") << "-0.5" << 2 << false << "-0.5" << number;
        // The list has eight formats, so index 99 points nowhere; the cell is then read as if it
        // had a plain format.
        QTest::newRow("format index beyond the list")
            << "45366" << 99 << false << "45366" << number;
        QTest::newRow("no number") << "n/a" << 0 << false << "n/a" << XlsxValue::Kind::Text;
    }

    void numberCells() {
        QFETCH(QString, stored);
        QFETCH(int, style);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QFETCH(XlsxValue::Kind, kind);
        Book book;
        book.numFmts = kNumFmts;
        book.cellXfs = kCellXfs;
        book.date1904 = date1904;
        // Without a t attribute the cell is of the default numeric type, so the style alone
        // decides between number and date. That is also how "n/a" reaches the number path and
        // comes back as Text.
        book.sheets[0].second = "<row r=\"1\"><c r=\"A1\" s=\"" + std::to_string(style) + "\"><v>" +
                                stored.toStdString() + "</v></c></row>";
        const Grid grid = firstSheet(book.bytes());
        QCOMPARE(grid.size(), std::size_t(1));
        // Guards the two dereferences below: an empty slot ends the test here.
        QVERIFY(grid[0][0]);
        QCOMPARE(grid[0][0]->text, text);
        QCOMPARE(grid[0][0]->kind, kind);
    }

    void otherCellTypes() {
        Book book;
        book.sheets[0].second =
            "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
            "<c r=\"C1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
            "<c r=\"D1\" t=\"d\"><v>2024-03-15T08:30:00</v></c>"
            "<c r=\"E1\"><f>1+1</f><v>2</v></c><c r=\"F1\" t=\"str\"><v></v></c></row>";
        const Grid grid = firstSheet(book.bytes());
        // The trailing bar is the point of F1: a text cell with an empty value is a filled slot
        // holding "", not an empty slot. The error cell keeps its stored error text, and the date
        // cell is normalized to UTC form.
        QCOMPARE(render(grid), QStringList({"true|false|#DIV/0!|2024-03-15T08:30:00.000Z|2|"}));
        QCOMPARE(grid[0][0]->kind, XlsxValue::Kind::Boolean);
        QCOMPARE(grid[0][2]->kind, XlsxValue::Kind::Error);
        QCOMPARE(grid[0][3]->kind, XlsxValue::Kind::DateTime);
        QCOMPARE(grid[0][4]->kind, XlsxValue::Kind::Number);
        QCOMPARE(grid[0][5]->kind, XlsxValue::Kind::Text);
    }

    // The grid starts at A1 and reaches to the last row and column holding a value. Rows and
    // columns in between are present but empty, so grid indexes match sheet positions less one.
    void gridShape_data() {
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("header in row 3: rows 1 and 2 are empty rows of the grid")
            << "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>2</v></c></row>"
               "<row r=\"4\"><c r=\"B4\"><v>3</v></c></row>"
            << QStringList({"-|-", "-|-", "1|2", "-|3"});
        QTest::newRow("short rows are padded to the widest")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"D1\"><v>4</v></c></row>"
               "<row r=\"2\"><c r=\"A2\"><v>5</v></c></row>"
            << QStringList({"1|-|-|4", "5|-|-|-"});
        // Four rows and two columns are left because B4 is the last cell with a value. The
        // formatted but empty cells at C2, XFD4 and A9 and the empty A3 would otherwise stretch
        // the grid to nine rows and 16384 columns.
        QTest::newRow("cells without a value take no room")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"1\"/></row>"
               "<row r=\"2\"><c r=\"C2\" s=\"1\"/></row>"
               "<row r=\"3\"><c r=\"A3\"><v></v></c></row>"
               "<row r=\"4\"><c r=\"B4\"><v>2</v></c><c r=\"XFD4\" s=\"1\"/></row>"
               "<row r=\"9\"><c r=\"A9\" s=\"1\"/></row>"
            << QStringList({"1|-", "-|-", "-|-", "-|2"});
        // Cells exist but none has a value: that yields one row without slots. A sheet with no
        // cells whatever, as in the last row of this table, yields no rows.
        QTest::newRow("cells without values only: an empty first row")
            << "<row r=\"1\"><c r=\"A1\" s=\"1\"/></row><row r=\"3\"><c r=\"B3\"><v></v></c></row>"
            << QStringList({""});
        QTest::newRow("a row without cells does not count")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"9\" ht=\"20\"/>"
            << QStringList({"1"});
        // Missing numbers go on from the previous row or cell: the first row becomes 1, the cell
        // after B3 becomes C3, and the row after 3 becomes 4, with its cell starting again at
        // column A.
        QTest::newRow("rows and cells without references follow the previous ones")
            << "<row><c><v>1</v></c><c><v>2</v></c></row>"
               "<row r=\"3\"><c "
               "r=\"B3\"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row>"
            << QStringList({"1|2|-", "-|-|-", "-|3|4", "5|-|-"});
        QTest::newRow("lower-case references")
            << "<row r=\"1\"><c r=\"b1\"><v>1</v></c></row>" << QStringList({"-|1"});
        QTest::newRow("the later of two cells in one slot wins")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"
            << QStringList({"2"});
        // The last mention of a slot decides even when it brings no value: A1 loses its 1 and B2
        // its 4. The grid stays two columns wide because B1 and A2 still hold values.
        QTest::newRow("a later cell without a value empties its slot")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
               "<c r=\"A1\" s=\"1\"/></row>"
               "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c><c r=\"B2\"/></row>"
            << QStringList({"-|2", "3|-"});
        // Spreadsheet programs place rows by their numbers, whatever their order in the file.
        QTest::newRow("rows and cells out of order")
            << "<row r=\"3\"><c r=\"C3\"><v>3</v></c><c r=\"A3\"><v>1</v></c>"
               "<c r=\"B3\"><v>5</v></c></row><row r=\"1\"><c r=\"B1\"><v>2</v></c></row>"
            << QStringList({"-|2|-", "-|-|-", "1|5|3"});
        // The row inside the comment must not count, or the grid would reach row 7. XML also
        // allows white space before the closing bracket of an end tag, so a search for the exact
        // text "</row>" would miss this one.
        QTest::newRow("comments, instructions and white space between rows")
            << "\n  <!-- <row r=\"7\"> -->\n  <?keep this?><row r=\"1\">\n <c r=\"A1\"><v>1</v></c>"
               "</row >\n"
            << QStringList({"1"});
        QTest::newRow("a sheet without cells has no rows") << "" << QStringList();
    }

    void gridShape() {
        QFETCH(QString, sheetData);
        QFETCH(QStringList, expected);
        Book book;
        book.sheets[0].second = sheetData.toStdString();
        QCOMPARE(render(firstSheet(book.bytes())), expected);
    }

    // Enough rows that the sheet is read in several pieces and several batches; markup that a
    // careless scan would cut in the wrong place sits between them, or in the rows themselves,
    // or nowhere (batches then go to the parser without a scan of each tag).
    void longSheet_data() {
        // The number selects which extra markup longSheet mixes in; the rows and the values
        // expected from them are the same for all three.
        QTest::addColumn<int>("markup");
        QTest::newRow("plain rows") << 0;
        QTest::newRow("comments, CDATA and attributes between rows") << 1;
        QTest::newRow("end tags inside attribute values in the rows") << 2;
    }
    void longSheet() {
        QFETCH(int, markup);
        std::string sheetData;
        const int rows = 30000;
        // The stored text "a&gt;7" must be read as "a>7" and the stored number "7.50" as "7.5", so
        // decoding and number conversion are both exercised in each piece of the sheet.
        for (int r = 1; r <= rows; ++r) {
            const std::string n = std::to_string(r);
            sheetData += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>a&gt;" +
                         n + "</t></is></c><c r=\"B" + n + "\"><v>" + n + ".50</v></c>";
            // Both quote styles hide a row's end tag inside an attribute. Taking it for the real
            // end would split the row in the middle.
            if (markup == 2)
                sheetData += "<ext v='</row>'/><ext v=\"&quot;</row>\"/>";
            sheetData += "</row>";
            // The comment and the CDATA follow the row they are tied to, and so does the element
            // added for multiples of 1009. The two intervals have no common multiple up to 30000,
            // so the insertions never meet in one place.
            if (markup == 1 && r % 997 == 0)
                sheetData += "<!-- </sheetData> --><![CDATA[</row>]]>";
            if (markup == 1 && r % 1009 == 0)
                sheetData += "<ext uri=\"a>b\" v='</row>'/>";
        }
        Book book;
        book.sheets[0].second = sheetData;
        const Grid grid = firstSheet(zipped(book.parts(), true));
        QCOMPARE(grid.size(), std::size_t(rows));
        // The picks lie on both sides of the first insertions, 997 and 998 as well as 1009 and
        // 1010, besides the first, the middle and the last row. A row lost or doubled at a wrong
        // cut would shift the values after it.
        for (int r : {1, 997, 998, 1009, 1010, 15000, rows}) {
            QCOMPARE(grid[r - 1].size(), std::size_t(2));
            QCOMPARE(grid[r - 1][0]->text, QStringLiteral("a>%1").arg(r));
            QCOMPARE(grid[r - 1][1]->text, QStringLiteral("%1.5").arg(r));
        }
    }

    // A sheet with a formatted column at the far right: the empty cells neither count toward
    // the limit of cells nor widen the grid.
    void formattedEmptyCellsTakeNoRoom() {
        std::string sheetData;
        // Counting the XFD cells as width would give 1300 x 16384 = 21299200 slots, beyond the
        // default area limit of 20000000. The test would then end in a refusal. The spans
        // attribute names that width too and must not be believed.
        const int rows = 1300;
        for (int r = 1; r <= rows; ++r) {
            const std::string n = std::to_string(r);
            sheetData += "<row r=\"" + n + "\" spans=\"1:16384\"><c r=\"A" + n + "\"><v>" + n +
                         "</v></c><c r=\"B" + n + "\" t=\"s\"><v>0</v></c><c r=\"XFD" + n +
                         "\" s=\"1\"/></row>";
        }
        Book book;
        book.sharedStrings = "<si><t>Arroz</t></si>";
        book.cellXfs = "<xf numFmtId=\"0\"/><xf numFmtId=\"2\"/>";
        book.sheets[0].second = sheetData;
        const Grid grid = firstSheet(book.bytes());
        QCOMPARE(grid.size(), std::size_t(rows));
        QCOMPARE(grid.front().size(), std::size_t(2));
        QCOMPARE(render({grid.front(), grid.back()}), QStringList({"1|Arroz", "1300|Arroz"}));
    }

    // Formulas that a script wrote without calculating them are read as stored and counted;
    // a stored result counts as calculated, an empty text result included.
    void uncalculatedFormulas() {
        // The five are A1, B1, E1, F1 and E2: a formula with a missing, empty or blank value. C1
        // is declared a text result, so its empty value counts as calculated, D1 has its 0, and G1
        // has no formula.
        Book book;
        book.sheets[0].second =
            "<row r=\"1\"><c r=\"A1\"><f>B2*2</f><v></v></c><c r=\"B1\"><f>1+1</f></c>"
            "<c r=\"C1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"D1\"><f>0*1</f><v>0</v></c>"
            "<c r=\"E1\"><f t=\"shared\" ref=\"E1:E2\" si=\"0\">A1</f><v> </v></c>"
            "<c r=\"F1\" t=\"b\"><f>TRUE()</f><v/></c><c r=\"G1\"><v></v></c></row>"
            "<row r=\"2\"><c r=\"E2\"><f t=\"shared\" si=\"0\"/></c></row>";
        // Taking the sheet object gives the count and the grid from one reading. The grid ends at
        // D1 because the cells after it, and row 2, bring no value.
        const XlsxSheet sheet = XlsxWorkbook::fromBytes(book.bytes()).sheet(0);
        QCOMPARE(sheet.uncalculatedFormulas(), std::size_t(5));
        QCOMPARE(render(sheet.grid()), QStringList({"-|-||0"}));
    }

    void sheetsInWorkbookOrder() {
        // The workbook lists its sheets in another order than their parts and ids.
        Parts parts = Book().parts();
        // A sheet is tied to its part by the relationship id alone; name, sheetId and part number
        // deliberately disagree. The attribute prefix is rel instead of the usual r, so it has to
        // be recognized by its namespace.
        const std::string workbook =
            std::string("<workbook xmlns=\"") + kMain + "\" xmlns:rel=\"" + kRelationships +
            "\"><sheets><sheet name=\"Clientes &amp; Cia\" sheetId=\"2\" rel:id=\"rId2\"/>"
            "<sheet name=\"Produtos\" sheetId=\"1\" rel:id=\"rId1\"/>"
            "<sheet name=\"Grafico\" sheetId=\"3\" rel:id=\"rId3\"/></sheets></workbook>";
        // Targets are resolved before lookup: a leading slash starts at the package root, others
        // start at the folder of the workbook, dot segments are folded and %20 is a blank. The
        // second target thus becomes xl/worksheets/other sheet.xml, which must match a part whose
        // name differs in case.
        const std::string relationships =
            "<Relationships xmlns=\"x\"><Relationship Id=\"rId1\" Type=\"t/worksheet\" "
            "Target=\"/xl/worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
            "Type=\"t/worksheet\" Target=\"./worksheets/../worksheets/other%20sheet.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"t/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId9\" Type=\"t/hyperlink\" Target=\"http://x/\" "
            "TargetMode=\"External\"/></Relationships>";
        parts = with(parts, "xl/workbook.xml", workbook);
        parts = with(parts, "xl/_rels/workbook.xml.rels", relationships);
        parts = with(parts, "xl/worksheets/sheet1.xml",
                     worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
        parts = with(parts, "xl/worksheets/Other Sheet.xml",
                     worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
        parts = with(parts, "xl/chartsheets/sheet1.xml",
                     std::string("<chartsheet xmlns=\"") + kMain + "\"><drawing/></chartsheet>");
        const XlsxWorkbook workbookRead = XlsxWorkbook::fromBytes(zipped(parts));
        QCOMPARE(workbookRead.sheetNames(), QStringList({"Clientes & Cia", "Produtos", "Grafico"}));
        QCOMPARE(render(workbookRead.sheetRows(0)), QStringList({"2"}));
        QCOMPARE(render(workbookRead.sheetRows(1)), QStringList({"1"}));
        // A chart sheet keeps its place in the list, so the indexes of other sheets stay in step
        // with the names, but it has no rows to give.
        QCOMPARE(render(workbookRead.sheetRows(2)), QStringList());
        // Indexes count from zero while the message counts from one as people do, so index 3 is
        // reported as number 4.
        try {
            (void)workbookRead.sheetRows(3);
            QFAIL("a fourth sheet was read");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: A planilha nao tem a aba numero 4."));
        }
    }

    // Prefixed elements, a byte-order mark, a workbook in a folder of its own, no styles, and
    // a workbook without any sheet.
    void packageVariants() {
        // The elements carry a prefix here and the part opens with a byte-order mark, so neither
        // bare tag names nor a "<" as the first byte can be relied on.
        const std::string prefixed =
            "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><x:worksheet xmlns:x=\"" +
            std::string(kMain) +
            "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>ok</x:t>"
            "</x:is></x:c><x:c r=\"B1\" s=\"0\"><x:v>1</x:v></x:c></x:row></x:sheetData>"
            "</x:worksheet>";
        Parts parts = with(Book().parts(), "xl/worksheets/sheet1.xml", prefixed);
        QCOMPARE(render(firstSheet(zipped(parts))), QStringList({"ok|1"}));

        // Moves the workbook to book/main.xml, leaving the sheet where it was. The reader has to
        // follow the root relationship, look for the workbook's own relationships in book/_rels,
        // and resolve "../xl/worksheets/sheet1.xml" from book/ back to the sheet.
        Parts moved;
        for (const auto &[name, content] : Book().parts()) {
            if (name == "_rels/.rels")
                moved.emplace_back(name, "<Relationships><Relationship Id=\"a\" Type=\"x/"
                                         "officeDocument\" Target=\"/book/main.xml\"/>"
                                         "</Relationships>");
            else if (name == "xl/workbook.xml")
                moved.emplace_back("book/main.xml", content);
            else if (name == "xl/_rels/workbook.xml.rels")
                moved.emplace_back("book/_rels/main.xml.rels",
                                   "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                   "Target=\"../xl/worksheets/sheet1.xml\"/></Relationships>");
            else if (name == "xl/worksheets/sheet1.xml")
                moved.emplace_back(name, worksheet("<row><c><v>7</v></c></row>"));
            else
                moved.emplace_back(name, content);
        }
        QCOMPARE(render(firstSheet(zipped(moved))), QStringList({"7"}));

        // A workbook without sheets is accepted at opening and has an empty list of names; it is
        // not treated as damaged.
        Book empty;
        empty.sheets.clear();
        QCOMPARE(XlsxWorkbook::fromBytes(empty.bytes()).sheetNames(), QStringList());
    }

    void openFile() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("planilha.xlsx"));
        Book book;
        book.sheets[0].second = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
        // The file is closed before it is opened for reading, because bytes still in QFile's
        // buffer would make the package look cut short.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(book.bytes());
        file.close();
        QCOMPARE(render(XlsxWorkbook::open(path).sheetRows(0)), QStringList({"1"}));
        // The message names the file without its folder, which keeps it independent of the
        // temporary path.
        try {
            (void)XlsxWorkbook::open(folder.filePath(QStringLiteral("sumiu.xlsx")));
            QFAIL("a missing file was read");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: Nao foi possivel abrir o arquivo sumiu.xlsx."));
        }
    }

    // A FIFO or a folder named .xlsx is refused at once: reading one waited for ever.
    void notARegularFile_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("folder") << false;
    }

    void notARegularFile() {
        QFETCH(bool, fifo);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("planilha.xlsx"));
        // Kept outside the call so that the fixture lives until the end of the test: it is asked
        // afterwards whether the reader got stuck. For a folder it stays empty.
        std::optional<test_support::FifoFixture> queue;
        if (!test_support::makeNonRegularFile(path, fifo, queue))
            QSKIP("This system cannot make this fixture (no FIFOs on Windows).");
        try {
            (void)XlsxWorkbook::open(path);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: O arquivo planilha.xlsx nao e uma planilha XLSX: "
                                    "nao e um arquivo comum."));
        }
        // The right message alone would not prove that the refusal came at once, since a read
        // released from outside could still end in a failure. This check comes last for that
        // reason.
        if (queue)
            QVERIFY2(!queue->released(), "the reading waited on the FIFO");
    }

    // Each row gives archive bytes, the limits to read them under, and a piece of the expected
    // message. Most limits are lowered for their row so that a small input crosses them; the
    // others stay at their defaults.
    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<XlsxLimits>("limits");
        QTest::addColumn<QString>("message");
        const XlsxLimits standard;
        // Returns parts and not bytes, so a row can still replace or remove one before zipping.
        const auto sheet = [](const std::string &sheetData) {
            Book book;
            book.sheets[0].second = sheetData;
            return book.parts();
        };
        Book withStrings;
        withStrings.sharedStrings = "<si><t>x</t></si>";
        // Nested entities: a has 12 characters, b repeats it ten times and c repeats b six times,
        // so the short &c; would expand to 720. The size plays no part in the refusal, which is
        // for the declaration itself.
        const std::string laughs =
            "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"hahahahahaha\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]>"
            "<worksheet xmlns=\"" +
            std::string(kMain) +
            "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&c;</t></is></c>"
            "</row></sheetData></worksheet>";

        QTest::newRow("not a zip") << QByteArray("Nome;Preco\nCafe;10\n") << standard
                                   << "O arquivo nao e uma planilha XLSX.";
        QTest::newRow("old or password-protected workbook")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and more", 16) << standard
            << "parece uma planilha XLS antiga ou protegida por senha";
        QTest::newRow("empty file")
            << QByteArray() << standard << "O arquivo nao e uma planilha XLSX: esta vazio.";
        // An archive without entries is just its end record of 22 bytes: the four-byte mark and 18
        // zeros. It is a valid ZIP, hence a message of its own.
        QTest::newRow("zip without entries")
            << QByteArray("PK\x05\x06" + QByteArray(18, '\0')) << standard
            << "O arquivo nao e uma planilha XLSX: e um arquivo ZIP vazio.";
        // Spreadsheet programs show the second of two entries with one name, a reader that
        // looks a name up finds the first: the service would get other rows than the person sees.
        const auto sheetTwice = [&](const std::string &secondName) {
            Parts parts = sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
            parts.emplace_back(secondName,
                               worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
            // libzip adds no name twice: the second is renamed in the archive's bytes.
            return zipped(parts).replace("sheetZ.xml", "sheet1.xml");
        };
        QTest::newRow("two entries with one name")
            << sheetTwice("xl/worksheets/sheetZ.xml") << standard
            << "O arquivo XLSX esta danificado: a parte xl/worksheets/sheet1.xml aparece duas "
               "vezes no arquivo.";
        // This name has no sheetZ.xml in it, so nothing is replaced: libzip accepts it as
        // different. It is still a duplicate for the reader, which matches part names without
        // regard to case.
        QTest::newRow("two entries whose names differ in case")
            << sheetTwice("XL/Worksheets/Sheet1.xml") << standard
            << "O arquivo XLSX esta danificado: a parte XL/Worksheets/Sheet1.xml aparece duas "
               "vezes no arquivo.";
        QTest::newRow("zip without a workbook")
            << zipped({{"readme.txt", "hello"}}) << standard
            << "O arquivo XLSX esta incompleto: falta a parte xl/workbook.xml.";
        QTest::newRow("entity expansion in a sheet")
            << zipped(with(sheet(""), "xl/worksheets/sheet1.xml", laughs)) << standard
            << "A parte xl/worksheets/sheet1.xml do arquivo XLSX traz uma declaracao DTD; o "
               "arquivo foi recusado por seguranca.";
        QTest::newRow("external entity in the shared strings")
            << zipped(
                   with(withStrings.parts(), "xl/sharedStrings.xml",
                        "<!DOCTYPE sst [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><sst><si><t>&x;"
                        "</t></si></sst>"))
            << standard << "A parte xl/sharedStrings.xml do arquivo XLSX traz uma declaracao DTD";
        // The declaration comes after the root element has begun, so looking at the start of a
        // part would not be enough to find it.
        QTest::newRow("declaration deep inside the workbook")
            << zipped(with(sheet(""), "xl/workbook.xml",
                           "<workbook><sheets/><!ENTITY a \"b\"></workbook>"))
            << standard << "A parte xl/workbook.xml do arquivo XLSX traz uma declaracao DTD";
        QTest::newRow("missing sheet part")
            << zipped(without(sheet(""), "xl/worksheets/sheet1.xml")) << standard
            << "O arquivo XLSX esta incompleto: falta a parte xl/worksheets/sheet1.xml.";
        QTest::newRow("missing shared strings part")
            << zipped(without(withStrings.parts(), "xl/sharedStrings.xml")) << standard
            << "falta a parte xl/sharedStrings.xml.";
        QTest::newRow("sheet without its relationship")
            << zipped(with(sheet(""), "xl/_rels/workbook.xml.rels", "<Relationships/>")) << standard
            << "O arquivo XLSX esta incompleto: a aba Planilha1 nao aponta para seus dados.";

        // The shortest of these rows takes 35 bytes, so 40000 of them make at least 1400000 bytes,
        // past the 1048576 allowed by the limit below.
        std::string big;
        for (int r = 1; r <= 40000; ++r)
            big += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r * 7919) +
                   "</v></c></row>";
        XlsxLimits oneMegabyte;
        oneMegabyte.maxPartBytes = 1 << 20;
        QTest::newRow("oversized part") << zipped(sheet(big)) << oneMegabyte
                                        << "A parte xl/worksheets/sheet1.xml do arquivo XLSX "
                                           "passa de 1 MB descompactada; o arquivo foi "
                                           "recusado por seguranca.";
        // One megabyte of blanks deflates to far less than a tenth of its size. It also lies well
        // above the floor of 65536 bytes set here, so the ratio is what gets it refused.
        XlsxLimits tenfold;
        tenfold.ratioFloorBytes = 1 << 16;
        tenfold.maxRatio = 10;
        QTest::newRow("part that inflates too much")
            << zipped(
                   sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(1 << 20, ' ')))
            << tenfold
            << "A parte xl/worksheets/sheet1.xml do arquivo XLSX cresce mais de 10 vezes ao ser "
               "descompactada; o arquivo foi recusado por seguranca.";
        // The part as a whole is acceptable; it is the single text of 2 MB that exceeds the 1 MB
        // set for one element.
        XlsxLimits smallElements;
        smallElements.maxElementBytes = 1 << 20;
        QTest::newRow("one huge text")
            << zipped(sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                            std::string(2 << 20, 'x') + "</t></is></c></row>"))
            << smallElements
            << "A parte xl/worksheets/sheet1.xml do arquivo XLSX tem um elemento XML de mais "
               "de 1 MB; o arquivo foi recusado por seguranca.";
        // The 101 cells carry no references and so line up in one row, one more than the limit.
        XlsxLimits hundredCells;
        hundredCells.maxCells = 100;
        std::string hundredAndOne;
        for (int c = 0; c < 101; ++c)
            hundredAndOne += "<c><v>1</v></c>";
        QTest::newRow("too many cells")
            << zipped(sheet("<row r=\"1\">" + hundredAndOne + "</row>")) << hundredCells
            << "A aba Planilha1 passa do limite de 100 celulas.";
        // Just four cells are stored, but the grid spanning them would have 1048576 x 16384, about
        // 17 billion, slots. The area therefore needs a limit of its own beside the number of
        // cells.
        QTest::newRow("one far cell among few")
            << zipped(sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
                            "</row><row r=\"2\"><c r=\"A2\"><v>3</v></c></row>"
                            "<row r=\"1048576\"><c r=\"XFD1048576\"><v>4</v></c></row>"))
            << standard
            << "A aba Planilha1 vai ate a celula XFD1048576 (1048576 linhas por 16384 colunas), "
               "alem do limite de 20000000 celulas de area. Apague o que houver fora da tabela e "
               "salve de novo.";
        // A few kilobytes that would make gigabytes of text: one long shared string in every
        // cell of a wide sheet.
        Book longText;
        longText.sharedStrings = "<si><t>" + std::string(4000, 'x') + "</t></si>";
        for (int r = 1; r <= 20; ++r) {
            longText.sheets[0].second += "<row r=\"" + std::to_string(r) + "\">";
            for (int c = 0; c < 20; ++c)
                longText.sheets[0].second += "<c t=\"s\"><v>0</v></c>";
            longText.sheets[0].second += "</row>";
        }
        // Each row adds 20 x 4000 = 80000 characters. Thirteen rows make 1040000, still under
        // 1048576, and the fourteenth brings 1120000, which is why the message names row 14. The
        // text counts once per cell, although it is stored a single time.
        XlsxLimits megabyteOfText;
        megabyteOfText.maxTextBytes = 1 << 20;
        QTest::newRow("one long text in every cell")
            << longText.bytes() << megabyteOfText
            << "A aba Planilha1 passa do limite de 1 MB de texto nas celulas na linha 14. Divida a "
               "planilha em partes menores e tente de novo.";
        // The two rows numbered 2 fill different columns, so no cell collides, and still the sheet
        // is refused. A repeated cell within one row is accepted instead, with the later one
        // winning.
        QTest::newRow("a row number twice")
            << zipped(sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
                            "<row r=\"2\"><c r=\"B2\"><v>3</v></c></row>"))
            << standard << "A aba Planilha1 tem a linha 2 repetida.";
        // Numbers given by position count as well: after row 3 and row 1 the unnumbered rows
        // become 2 and 3, and the last one meets the first.
        QTest::newRow("a row number twice, far apart and without numbers between")
            << zipped(sheet("<row r=\"3\"><c><v>1</v></c></row><row r=\"1\"><c><v>2</v></c>"
                            "</row><row><c><v>3</v></c></row><row><c><v>4</v></c></row>"))
            << standard << "A aba Planilha1 tem a linha 3 repetida.";

        // Part entries are bounded as cells are: each costs far more in memory than in bytes.
        XlsxLimits tenEntries;
        tenEntries.maxPartEntries = 10;
        std::string manyRelationships = "<Relationships><Relationship Id=\"rId1\" Type=\"" +
                                        std::string(kRelationships) +
                                        "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
        // Together with rId1 these ten make eleven relationships. No sheet refers to them, but
        // they are counted all the same.
        for (int i = 2; i <= 11; ++i)
            manyRelationships +=
                "<Relationship Id=\"x" + std::to_string(i) + "\" Type=\"t\" Target=\"a.xml\"/>";
        QTest::newRow("too many relationships")
            << zipped(with(sheet(""), "xl/_rels/workbook.xml.rels",
                           manyRelationships + "</Relationships>"))
            << tenEntries
            << "A parte xl/_rels/workbook.xml.rels do arquivo XLSX passa do limite de 10 entradas; "
               "o arquivo foi recusado por seguranca.";
        // Eleven identical formats are still eleven entries; equal ones are not merged before
        // counting.
        Book manyFormats;
        for (int i = 0; i < 11; ++i)
            manyFormats.cellXfs += "<xf numFmtId=\"0\"/>";
        QTest::newRow("too many cell formats")
            << manyFormats.bytes() << tenEntries
            << "A parte xl/styles.xml do arquivo XLSX passa do limite de 10 entradas";
        Book manySheets;
        manySheets.sheets.assign(11, {"Aba", ""});
        QTest::newRow("too many sheets")
            << manySheets.bytes() << tenEntries
            << "A parte xl/workbook.xml do arquivo XLSX passa do limite de 10 entradas";
        XlsxLimits fiveParts;
        fiveParts.maxArchiveEntries = 5;
        QTest::newRow("too many files in the archive")
            << zipped(with(sheet(""), "docProps/app.xml", "<Properties/>")) << fiveParts
            << "O arquivo XLSX passa do limite de 5 partes; o arquivo foi recusado por seguranca.";
        // XFD is the last column, number 16384, and XFE is the one after it.
        QTest::newRow("cell beyond the last column")
            << zipped(sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")) << standard
            << "A aba Planilha1 tem uma referencia de celula invalida.";
        QTest::newRow("row number zero")
            << zipped(sheet("<row r=\"0\"><c><v>1</v></c></row>")) << standard
            << "A aba Planilha1 tem um numero de linha invalido.";
        QTest::newRow("shared string that does not exist")
            << zipped(sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>")) << standard
            << "A aba Planilha1 usa um texto compartilhado que nao existe no arquivo.";
        QTest::newRow("mismatched tags")
            << zipped(sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></v></row>")) << standard
            << "A parte xl/worksheets/sheet1.xml do arquivo XLSX nao e um XML valido.";
        // Every tag up to the cut is well formed, so the fault shows only once the parser learns
        // that no more input follows.
        QTest::newRow("sheet cut short")
            << zipped(with(sheet(""), "xl/worksheets/sheet1.xml",
                           "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>"))
            << standard << "A parte xl/worksheets/sheet1.xml do arquivo XLSX nao e um XML valido.";
        // The length is given because the bytes contain zeros; without it the string would end at
        // the first one and lose half of the content.
        QTest::newRow("utf-16 part")
            << zipped(with(sheet(""), "xl/worksheets/sheet1.xml", std::string("\xFF\xFE<\0w\0", 6)))
            << standard << "A parte xl/worksheets/sheet1.xml do arquivo XLSX nao esta em UTF-8";
        QTest::newRow("a bare ampersand in a shared string")
            << zipped(with(withStrings.parts(), "xl/sharedStrings.xml",
                           "<sst><si><t>Gama & Filhos</t></si></sst>"))
            << standard << "A parte xl/sharedStrings.xml do arquivo XLSX nao e um XML valido.";
        // XML predefines five entities and nbsp is not among them. The "&#;" after it is wrong as
        // well, being a character reference without a number.
        QTest::newRow("an unknown entity")
            << zipped(with(withStrings.parts(), "xl/sharedStrings.xml",
                           "<sst><si><t>Gama &nbsp; Filhos &#;</t></si></sst>"))
            << standard << "A parte xl/sharedStrings.xml do arquivo XLSX nao e um XML valido.";
        // Far into a long sheet, where batches go to the parser without a scan of each tag.
        const auto plainRows = [](int first, int last) {
            // Builds rows with consecutive numbers, both ends included. The rows using it keep
            // their numbers free of repeats, so the planted fault is what gets the sheet refused.
            std::string rows;
            for (int r = first; r <= last; ++r)
                rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) +
                        "</v></c></row>";
            return rows;
        };
        QTest::newRow("a bare ampersand far into a sheet")
            << zipped(sheet(plainRows(1, 20000) +
                            "<row r=\"20001\"><c t=\"inlineStr\"><is><t>a & b</t></is></c></row>" +
                            plainRows(20002, 25000)))
            << standard << "A parte xl/worksheets/sheet1.xml do arquivo XLSX nao e um XML valido.";
        QTest::newRow("a declaration far into a sheet")
            << zipped(sheet(plainRows(1, 20000) + "<!DOCTYPE x>" + plainRows(20001, 25000)))
            << standard
            << "A parte xl/worksheets/sheet1.xml do arquivo XLSX traz uma declaracao DTD";
        // The declared encoding is enough for a refusal, even though the bytes themselves are
        // plain ASCII.
        QTest::newRow("latin-1 declared")
            << zipped(with(withStrings.parts(), "xl/sharedStrings.xml",
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst/>"))
            << standard << "A parte xl/sharedStrings.xml do arquivo XLSX nao esta em UTF-8";
    }

    // Each refusal is a program failure with its own message, at opening or at reading a
    // sheet, never a crash or an exhausted memory.
    void refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(XlsxLimits, limits);
        QFETCH(QString, message);
        try {
            const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes, limits);
            // Faults in a sheet's own part may show only when that sheet is read, so opening alone
            // would let such rows pass. The names also give the number of sheets to go through.
            for (int i = 0; i < workbook.sheetNames().size(); ++i)
                (void)workbook.sheetRows(i);
            QFAIL("the workbook was read");
        } catch (const Failure &failure) {
            // Catching Failure alone means that another exception type fails the test. The text is
            // searched, not compared whole, because several rows give just the telling part of the
            // message; the full text is printed on a mismatch.
            QVERIFY(failure.isProgramFailure());
            QVERIFY2(failure.displayText().contains(message), qPrintable(failure.displayText()));
        }
    }
};

QTEST_GUILESS_MAIN(XlsxWorkbookTest)
#include "XlsxWorkbookTest.moc"
