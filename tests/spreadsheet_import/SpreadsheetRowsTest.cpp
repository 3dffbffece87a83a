/*
 * Checks the path from a grid of cells to the body of a request, using in-memory data only. Header
 * texts become keys, the rows below become trimmed records, and records become JSON text that has
 * to stay under a size limit. The table-driven tests write their grids in the shorthand of
 * gridOf(), where "~" is a slot without a cell, and read results back through recordsOf().
 */
#include "spreadsheet_import/SpreadsheetRows.h"
#include "SpreadsheetTestSupport.h"
#include "service/Failure.h"
#include "spreadsheet_import/SpreadsheetPayload.h"

#include <QTest>

namespace {

// Copies the records out one by one through size() and record(), so that a whole result can be
// compared in one QCOMPARE.
QList<QStringList> recordsOf(const SpreadsheetRows &rows) {
    QList<QStringList> records;
    for (std::size_t i = 0; i < rows.size(); ++i)
        records.append(rows.record(i));
    return records;
}

} // namespace

class SpreadsheetRowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows together fix the rule: lower case, known accented letters reduced to their base
    // letter, each run of other characters turned into one underscore, and no underscore left at
    // either end.
    void normalizeHeader_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("key");
        QTest::newRow("spaces and accent") << " Preço de Venda "
                                           << "preco_de_venda";
        QTest::newRow("hyphen") << "Código-Barras"
                                << "codigo_barras";
        // The run " (%)" turns into one underscore, giving "icms_", and the underscore at the end
        // is then removed.
        QTest::newRow("symbols at the end") << "ICMS (%)"
                                            << "icms";
        QTest::newRow("one underscore off each end") << "__Ativo?"
                                                     << "ativo";
        // Nothing usable is left, so the key is empty. Such a column is ignored when records are
        // built.
        QTest::newRow("only symbols") << "(%)"
                                      << "";
        QTest::newRow("accented capitals") << "DESCRIÇÃO ÀÉÍÓÚ Ôâê"
                                           << "descricao_aeiou_oae";
        // The letters ü and ñ are not reduced to u and n but count as symbols, so " ü ñ "
        // collapses into a single underscore.
        QTest::newRow("letters without a mapping") << "Nº Sequência ü ñ x"
                                                   << "n_sequencia_x";
        QTest::newRow("tab and line break inside") << "preco\t\nvenda"
                                                   << "preco_venda";
        // The character takes two UTF-16 units in a QString and still gives one underscore.
        QTest::newRow("outside the basic plane") << "a\U0001F600b"
                                                 << "a_b";
        QTest::newRow("digits kept") << "ICMS 2"
                                     << "icms_2";
        QTest::newRow("already a key") << "preco_venda"
                                       << "preco_venda";
    }
    void normalizeHeader() {
        QFETCH(QString, header);
        QFETCH(QString, key);
        // The leading :: is needed because this slot has the same name as the free function and
        // hides it.
        QCOMPARE(::normalizeHeader(header), key);
    }

    void recordsFromGrid_data() {
        QTest::addColumn<QList<QStringList>>("grid");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<QStringList>>("records");

        // Of the five rows below the header, three hold only missing, empty or white-space cells.
        // They vanish wherever they stand, leaving two records.
        QTest::newRow("values trimmed, blank and white-space rows dropped anywhere")
            << QList<QStringList>{{"Codigo", "Descricao"}, {"~", "~"},
                                  {" 1 ", "Arroz  "},      {"  ", "\t"},
                                  {"2", "Feijao"},         {"", "~"}}
            << QStringList{"codigo", "descricao"}
            << QList<QStringList>{{"1", "Arroz"}, {"2", "Feijao"}};
        QTest::newRow("spaces beyond ASCII are trimmed too")
            << QList<QStringList>{{"codigo", "nome"},
                                  {"\u00A03\u3000", "Caf\u00E9 "},
                                  {"\u00A0", "\u2003 \u00A0"}}
            << QStringList{"codigo", "nome"} << QList<QStringList>{{"3", "Caf\u00E9"}};
        // Rows 1 and 2 are empty, so the header row has no header at all.
        QTest::newRow("header in row 3")
            << QList<QStringList>{{"~", "~"}, {"~", "~"}, {"codigo", "nome"}, {"1", "Arroz"}}
            << QStringList{} << QList<QStringList>{};
        // Cells missing at the right end read as empty texts, so every record is as long as the
        // key list.
        QTest::newRow("short row keeps its keys")
            << QList<QStringList>{{"a", "b", "c"}, {"1"}} << QStringList{"a", "b", "c"}
            << QList<QStringList>{{"1", "", ""}};
        // "Preço" and "preco" both give the key "preco". The key stays in the first column, but
        // the value comes from the third: "2,00" replaces "1,00". The second record shows that the
        // right-hand cell wins even when it is missing, giving an empty text and not "3,00".
        QTest::newRow("right-hand duplicate wins at the left-hand position")
            << QList<QStringList>{{"Preço", "nome", "preco"},
                                  {"1,00", "Arroz", "2,00"},
                                  {"3,00", "Feijao", "~"}}
            << QStringList{"preco", "nome"}
            << QList<QStringList>{{"2,00", "Arroz"}, {"", "Feijao"}};
        // "(%)" gives an empty key and the third column has no header cell, so both are left out.
        // The last row has values only there and is dropped as blank.
        QTest::newRow("columns without a header give no key and do not keep a row")
            << QList<QStringList>{{"nome", "(%)", "~"}, {"Arroz", "x", "y"}, {"", "x", "y"}}
            << QStringList{"nome"} << QList<QStringList>{{"Arroz"}};
        // A sheet with no data rows is a valid result with zero records, not a failure.
        QTest::newRow("header only")
            << QList<QStringList>{{"nome"}} << QStringList{"nome"} << QList<QStringList>{};
    }
    void recordsFromGrid() {
        QFETCH(QList<QStringList>, grid);
        QFETCH(QStringList, keys);
        QFETCH(QList<QStringList>, records);
        const SpreadsheetRows rows = spreadsheetRowsFromGrid(gridOf(grid));
        QCOMPARE(rows.keys(), keys);
        QCOMPARE(recordsOf(rows), records);
    }

    // A grid without any row throws, unlike a grid whose first row is blank, which yields no keys
    // and no records.
    void emptyGridHasNoHeader() {
        try {
            spreadsheetRowsFromGrid({});
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(), QStringLiteral("Exception: Planilha sem cabecalho."));
        }
    }

    // The service receives each record as an object of texts in column order.
    void recordJsonKeepsColumnOrder() {
        // The keys are in reverse alphabetical order on purpose: a JSON object that sorts its keys
        // would fail here. The "ç" has to come out as itself, not as an escape.
        const SpreadsheetRows rows =
            spreadsheetRowsFromGrid(gridOf({{"zeta", "alfa"}, {"1", "ç"}}));
        QCOMPARE(QString::fromStdString(rows.recordJson(0).dump()),
                 QStringLiteral("{\"zeta\":\"1\",\"alfa\":\"ç\"}"));
    }

    // Under its limit the body is the payload's text; past it, the failure says how to split
    // the sheet, counted from the rows that fit.
    void requestBodyLimit_data() {
        QTest::addColumn<int>("recordBytes");
        QTest::addColumn<int>("leadingBlankRows");
        QTest::addColumn<QString>("message");
        QTest::newRow("fits") << 1000 << 0 << QString();
        // The 100 rows need about 2,000,000 bytes against a limit of 1,048,576. 47 rows take about
        // 940,000, and 100 rows in sheets of up to 47 make three: 47, 47 and 6.
        QTest::newRow("rows past the limit")
            << 20000 << 0
            << "A planilha passa do limite de 1 MB por envio: cabem cerca de 47 das 100 linhas. "
               "Divida-a em 3 planilhas de ate 47 linhas e valide uma de cada vez.";
        // The text alone is 2 MiB, so no split can help and the message names the row. The header
        // is row 1 and the two blank records are rows 2 and 3, which makes this one row 4.
        QTest::newRow("one row past the limit, named as the sheet shows it")
            << (2 << 20) << 2
            << "A linha 4 da planilha passa sozinha do limite de 1 MB por envio. Encurte os "
               "textos dessa linha e tente de novo.";
    }
    void requestBodyLimit() {
        QFETCH(int, recordBytes);
        QFETCH(int, leadingBlankRows);
        QFETCH(QString, message);
        std::vector<QStringList> records(std::size_t(leadingBlankRows), QStringList{""});
        // A record larger than the limit is sent alone; smaller ones are repeated 100 times, so
        // the total decides.
        const int count = recordBytes > (1 << 20) ? 1 : 100;
        for (int i = 0; i < count; ++i)
            records.push_back({QString(recordBytes, u'x')});
        const SpreadsheetRows rows = SpreadsheetRows::fromRecords({"a"}, records);
        try {
            // The limit is passed in as 1 << 20 bytes. The other arguments are the same as for
            // spreadsheetPayload below, because the two texts must match exactly.
            const QByteArray body = spreadsheetRequestText(" 123 ", SpreadsheetType::products, rows,
                                                           true, std::size_t(1) << 20);
            QVERIFY2(message.isEmpty(), "the body was written");
            QCOMPARE(body.toStdString(),
                     spreadsheetPayload(" 123 ", SpreadsheetType::products, rows, true).dump());
        } catch (const Failure &failure) {
            // For the row that fits, message is empty, so a failure with any explanation does not
            // match and the test fails here as well.
            QCOMPARE(failure.displayText(), QStringLiteral("Exception: ") + message);
        }
    }
};

// Runs on a QCoreApplication, as no test here needs a window or display.
QTEST_GUILESS_MAIN(SpreadsheetRowsTest)
#include "SpreadsheetRowsTest.moc"
