/*
 * Writes real .xlsx files to a temporary folder and reads them back from disk. The templates come
 * from the program's own writer and are checked twice, first as raw cells through XlsxWorkbook and
 * then as finished records through readSpreadsheetFile(). The other workbook is written with
 * libxlsxwriter directly, to get number cells, gaps between rows and a second sheet. In both cases
 * the file has to be complete before the reader opens it.
 */
#include "spreadsheet_import/SpreadsheetRows.h"
#include "spreadsheet_import/SpreadsheetTemplate.h"
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>

// Lets the test table store a SpreadsheetType, since Qt Test keeps its values by meta type. The
// macro has to stand outside any namespace or class and before the first use.
Q_DECLARE_METATYPE(SpreadsheetType)

// Workbooks read through our reader: the templates as a person gets them, and a workbook
// written the way a spreadsheet program stores typed numbers.
class SpreadsheetWorkbookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Headers and samples are parallel lists: position i in one belongs to position i in the
    // other, so a new template column needs an entry in both. The headers are already in
    // normalized form, which is why they can be compared with the keys that come back. Two product
    // samples are empty, those of "cest" and "validade_dias".
    void roundTrip_data() {
        QTest::addColumn<SpreadsheetType>("type");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("sample");
        QTest::newRow("products") << SpreadsheetType::products
                                  << QStringList{"codigo",        "codigo_barras",
                                                 "descricao",     "unidade",
                                                 "preco_venda",   "preco_custo",
                                                 "estoque_atual", "categoria",
                                                 "subcategoria",  "ncm",
                                                 "cest",          "cfop",
                                                 "csosn",         "pis_cst",
                                                 "cofins_cst",    "icms_aliquota",
                                                 "pis_aliquota",  "cofins_aliquota",
                                                 "origem",        "balanca",
                                                 "validade_dias", "ativo"}
                                  << QStringList{"1001",
                                                 "7890000000011",
                                                 "PRODUTO EXEMPLO",
                                                 "UN",
                                                 "19,90",
                                                 "10,00",
                                                 "5",
                                                 "GERAL",
                                                 "DIVERSOS",
                                                 "00000000",
                                                 "",
                                                 "5102",
                                                 "102",
                                                 "49",
                                                 "49",
                                                 "0",
                                                 "0",
                                                 "0",
                                                 "0",
                                                 "nao",
                                                 "",
                                                 "sim"};
        // Values such as "00000000000191" show why the template needs text cells: stored as a
        // number, it would come back as 191 without its leading zeros.
        QTest::newRow("customers")
            << SpreadsheetType::customers
            << QStringList{"nome_razao",  "fantasia", "documento", "ie",         "ie_isento",
                           "email",       "telefone", "cep",       "logradouro", "numero",
                           "complemento", "bairro",   "cidade",    "uf",         "ibge",
                           "fornecedor",  "ativo"}
            << QStringList{"CLIENTE EXEMPLO LTDA",
                           "CLIENTE EXEMPLO",
                           "00000000000191",
                           "",
                           "sim",
                           "contato@example.com",
                           "21999999999",
                           "20000000",
                           "RUA EXEMPLO",
                           "123",
                           "",
                           "CENTRO",
                           "RIO DE JANEIRO",
                           "RJ",
                           "3304557",
                           "nao",
                           "sim"};
    }
    void roundTrip() {
        QFETCH(SpreadsheetType, type);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, sample);
        // The folder and its contents are removed when this object goes out of scope, so it has to
        // outlive all reading below.
        QTemporaryDir folder;
        const QString path = folder.filePath(SpreadsheetTemplate::suggestedFileName(type));
        writeSpreadsheetTemplate(type, path);

        // One sheet "Modelo"; every header and every non-empty sample is a text cell.
        const XlsxWorkbook workbook = XlsxWorkbook::open(path);
        QCOMPARE(workbook.sheetNames(), QStringList{"Modelo"});
        const XlsxGrid grid = workbook.sheetRows(0);
        // One header row and one sample row, nothing else.
        QCOMPARE(grid.size(), std::size_t(2));
        QCOMPARE(grid[0].size(), std::size_t(headers.size()));
        for (qsizetype column = 0; column < headers.size(); ++column) {
            const auto &header = grid[0][column];
            // A slot without a cell is an empty optional, so its presence is tested before the
            // kind is read.
            QVERIFY(header && header->kind == XlsxValue::Kind::Text);
            QCOMPARE(header->text, headers[column]);
            const auto &value = grid[1][column];
            // An empty sample may be stored as any kind of cell or none at all. What it has to
            // read as is settled by the record comparison further down.
            if (!sample[column].isEmpty())
                QVERIFY(value && value->kind == XlsxValue::Kind::Text);
        }

        // The one record's keys are the headers in order, empty samples as empty texts.
        const SpreadsheetRows rows = readSpreadsheetFile(path);
        QCOMPARE(rows.keys(), headers);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.record(0), sample);
    }

    // Only the first sheet in workbook order counts, even when another one is the active tab;
    // numbers come by their stored digits, blank and white-space rows are dropped.
    void readsTheFirstSheet() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("duas_abas.xlsx"));
        // The C library takes the path as bytes, so encodeName converts it to the encoding of the
        // file system.
        lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *first = workbook_add_worksheet(workbook, "Produtos");
        lxw_worksheet *second = workbook_add_worksheet(workbook, "Outra");
        // Rows and columns count from 0 here, row first. Both headers still need normalizing: they
        // become "codigo_de_barras" and "preco".
        worksheet_write_string(first, 0, 0, "Código de Barras", nullptr);
        worksheet_write_string(first, 0, 1, " Preço ", nullptr);
        // Thirteen digits stored as a number have to come back in full, not in exponent form.
        worksheet_write_number(first, 1, 0, 7890000000011.0, nullptr);
        // 19.9 has no exact binary form, so this also checks that no extra digits appear in the
        // text.
        worksheet_write_number(first, 1, 1, 19.9, nullptr);
        // Row index 2 is left unwritten and row index 3 holds only spaces, so neither gives a
        // record.
        worksheet_write_string(first, 3, 0, "   ", nullptr);
        // Only the second column is filled. The row is kept, and its first value reads as an empty
        // text.
        worksheet_write_number(first, 4, 1, 5, nullptr);
        worksheet_write_string(second, 0, 0, "outra", nullptr);
        worksheet_write_string(second, 1, 0, "x", nullptr);
        // Makes the second sheet the one a spreadsheet program would open on, so a reader that
        // followed the active tab would return "outra" as its key.
        worksheet_activate(second);
        // Closing is what writes the file, and it also frees the workbook with its sheets. Reading
        // has to wait until here, and the three pointers must not be used afterwards.
        QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);

        const SpreadsheetRows rows = readSpreadsheetFile(path);
        QCOMPARE(rows.keys(), QStringList({"codigo_de_barras", "preco"}));
        QCOMPARE(rows.size(), std::size_t(2));
        // Number cells come with a decimal point, "19.9", whereas the template's text cells keep
        // the comma they were typed with, as in "19,90".
        QCOMPARE(rows.record(0), QStringList({"7890000000011", "19.9"}));
        // The row with only a price follows directly after the first record, without a trace of
        // the two rows in between.
        QCOMPARE(rows.record(1), QStringList({"", "5"}));
    }
};

// Reading and writing workbooks needs no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(SpreadsheetWorkbookTest)
#include "SpreadsheetWorkbookTest.moc"
