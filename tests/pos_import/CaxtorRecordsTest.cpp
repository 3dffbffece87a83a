/*
 * Runs the readers of CaxtorReader against small databases and checks the records that come back,
 * down to their JSON text. Each test builds its own CaxtorFixture, fills the fixture's tables with
 * SQL, and hands db.path() to one reader, which opens the file by itself. Most tests then check
 * the ids first, which fixes both the filtering and the order, and go on to single records by
 * position. idsOf and jsonOf turn records into Qt strings so that a failed comparison prints
 * readable values. The tests share no state, so they can run alone or in any order.
 */
#include "core/JsonTextWriter.h"
#include "fixtures/CaxtorFixture.h"
#include "pos_import/CaxtorQueries.h"
#include "pos_import/CaxtorReader.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"
#include "service/Json.h"

#include <QTest>
#include <functional>

namespace {

// Works for any record with a std::string legacy_id, so the same helper checks top-level records
// and nested lists such as a sale's items. Duplicates and order are kept, which lets one
// comparison cover filtering, sorting and repeated rows together.
template <typename Record> QStringList idsOf(const std::vector<Record> &records) {
    QStringList ids;
    for (const Record &record : records)
        ids << QString::fromStdString(record.legacy_id);
    return ids;
}

// The record as sent. writeJson must give the very text of toJson().dump(); a difference
// makes every comparison of this text fail, showing both.
QString jsonOf(const auto &record) {
    const std::string dumped = record.toJson().dump();
    std::string written;
    // The writer is given written itself, and the text is compared while the writer still exists.
    // So writeJson has to leave the complete text in the string when it returns; nothing may wait
    // for the writer's destructor.
    JsonTextWriter writer(written);
    record.writeJson(writer);
    // The comparison is made on the raw bytes. QString::fromStdString decodes UTF-8 and puts
    // U+FFFD in place of malformed bytes, so comparing after the conversion could make two
    // different texts look equal.
    if (written != dumped)
        return QStringLiteral("writeJson gave %1 where dump() gives %2")
            .arg(QString::fromStdString(written), QString::fromStdString(dumped));
    return QString::fromStdString(dumped);
}

} // namespace

// Qt Test runs every private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without that ending. A data slot and its test must therefore be
// renamed together. QCOMPARE and QVERIFY leave the slot when they fail, so an id check placed
// first also protects the indexing after it.
class CaxtorRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Deleted catalogue rows are still returned, marked is_active false, so that products pointing
    // at them keep a valid reference. Accented capitals and small letters are not folded: 'Ébano'
    // sorts before 'ábaco' by its UTF-8 bytes, C3 89 against C3 A1, and both come after all names
    // that start with an ASCII letter.
    void catalogsKeepDeletedRowsInCaselessOrder() {
        CaxtorFixture db;
        db.exec(R"sql(
            INSERT INTO prod_grupo VALUES (1, 'banana', NULL), (2, 'Abacate', NULL),
                (3, 'abacate', NULL), (4, 'Ébano', NULL), (5, 'cereja', '2023-01-01'),
                (6, 'ábaco', NULL);
            INSERT INTO prod_subgrupo VALUES (10, 2, ' Frutas ', '2023-01-01'), (11, 2, 'doces', NULL);
        )sql");
        const CaxtorCatalogs catalogs = CaxtorReader::readCatalogs(db.path());
        // NOCASE folds ASCII letters only; ties go by id.
        QCOMPARE(idsOf(catalogs.categories), QStringList({"2", "3", "1", "5", "4", "6"}));
        // Index 3 is 'cereja', the one category with a deletion time, so this also shows how that
        // time turns into is_active.
        QCOMPARE(jsonOf(catalogs.categories[3]),
                 R"({"legacy_id":"5","name":"cereja","is_active":false})");
        // Sorted by the value as stored: the leading blank comes first.
        QCOMPARE(idsOf(catalogs.subcategories), QStringList({"10", "11"}));
        // The name is trimmed in the record although sorting used the untrimmed value. Trimming
        // before sorting would put 'doces' ahead of 'Frutas' and change the order checked above.
        QCOMPARE(
            jsonOf(catalogs.subcategories[0]),
            R"({"legacy_id":"10","category_legacy_id":"2","name":"Frutas","is_active":false})");
    }

    // Three products cover the full case, the deleted case with nearly everything NULL, and the
    // case of values that are present but unusable. Numbers may arrive as text with a decimal
    // comma, and blank text counts as missing wherever a default exists.
    void products() {
        CaxtorFixture db;
        db.exec(R"sql(
            INSERT INTO prod_unidade VALUES (1, 'KG');
            INSERT INTO produto VALUES
                (1, NULL, 'Queijo', '  Fatiado ', 1, 3, 4, 10, '2,5', 39.9, 5.5, 1, '500',
                 '04061010', '1700100', '2', 'ABC', 1, '123'),
                (2, '2023-01-01', 'banana', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                 NULL, NULL, NULL, NULL, 'B1', 0, '999'),
                (3, NULL, 'Abacaxi', NULL, 99, NULL, NULL, 'abc', NULL, '1.234,56', NULL, NULL,
                 '', NULL, NULL, '', 'C1', 1, '  ');
            INSERT INTO prod_cod_barras VALUES
                (1, 1, ' 789 ', '2024-01-02', NULL), (2, 1, '   ', '2024-01-01', NULL),
                (3, 1, '123', '2024-01-01', NULL), (4, 1, '789', '2024-01-03', NULL),
                (5, 1, '555', '2024-01-01', '2024-02-01'), (6, 2, 7.0, '2024-01-01', NULL);
        )sql");
        const std::vector<CaxtorProduct> products = CaxtorReader::readProducts(db.path());
        // Ordered by name without regard to ASCII case: Abacaxi, banana, Queijo. The ids run the
        // other way, so a sort by id would fail here.
        QCOMPARE(idsOf(products), QStringList({"3", "2", "1"}));
        // price_cost is the sum of two columns, 10 + '2,5' = 12.5. With the scale flag on and a
        // code present, the sku is the scale code '123' and not the product code 'ABC'. Barcodes
        // are ordered by creation time: '123' from 1 January, ' 789 ' trimmed from 2 January,
        // '789' from 3 January. The blank one and the deleted one are left out, while the repeated
        // 789 stays, since duplicates are not merged.
        QCOMPARE(jsonOf(products[2]),
                 R"({"legacy_id":"1","name":"Queijo","sku":"123","category_legacy_id":"3",)"
                 R"("subcategory_legacy_id":"4","unit":"KG","price_cost":12.5,"price_sale":39.9,)"
                 R"("stock_quantity":5.5,"minimum_stock":1.0,"csosn":"500","ncm_code":"04061010",)"
                 R"("cest_code":"1700100","origin_code":"2","scale_label_enabled":true,)"
                 R"("scale_label_code":"123","scale_label_validity_days":null,)"
                 R"("barcodes":["123","789","789"],"is_active":true,"notes":"Fatiado"})");
        // Deleted, scale flag off: product code, defaults, barcode text as SQLite writes it.
        QCOMPARE(jsonOf(products[1]),
                 R"({"legacy_id":"2","name":"banana","sku":"B1","category_legacy_id":"",)"
                 R"("subcategory_legacy_id":"","unit":"UN","price_cost":0.0,"price_sale":0.0,)"
                 R"("stock_quantity":0.0,"minimum_stock":0.0,"csosn":"102","ncm_code":"",)"
                 R"("cest_code":"","origin_code":"0","scale_label_enabled":false,)"
                 R"("scale_label_code":"","scale_label_validity_days":null,"barcodes":["7.0"],)"
                 R"("is_active":false,"notes":""})");
        // Scale flag on with a blank code: the product code; unparsable prices give 0.
        const CaxtorProduct &pineapple = products[0];
        // The scale code '  ' is blank, so the sku falls back to 'C1', yet scale_label_code stays
        // empty and does not take over the product code. The flag itself stays on.
        QCOMPARE(pineapple.sku, std::string("C1"));
        QVERIFY(pineapple.scale_label_enabled);
        QCOMPARE(pineapple.scale_label_code, std::string());
        // Unit id 99 has no row in prod_unidade. The product must still be read, with the default
        // unit, just as when the unit id is NULL.
        QCOMPARE(pineapple.unit, std::string("UN"));
        // One price is 'abc' and the other '1.234,56'. A decimal comma alone is accepted, as '2,5'
        // shows above, but a dot and a comma together are not, and the result is 0 instead of a
        // failed read.
        QCOMPARE(pineapple.price_cost, 0.0);
        QCOMPARE(pineapple.price_sale, 0.0);
        // An empty string gets the same default as NULL: cst_icms '' gives 102 here, as NULL does
        // for product 2, and the origin code follows the same rule.
        QCOMPARE(pineapple.csosn, std::string("102"));
        QCOMPARE(pineapple.origin_code, std::string("0"));
        QCOMPARE(jsonOf(pineapple).contains(R"("barcodes":[],)"), true);
    }

    // The reader attaches barcodes with a join instead of the correlated subquery; both must
    // give the same lists, also where SQLite's comparison and text conversion are subtle.
    void barcodesEqualTheSubquery_data() {
        // An empty schema keeps the fixture's own tables; otherwise the schema text replaces
        // produto and prod_cod_barras before the rows go in.
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("rows");
        // Both rebuilt produto tables need these columns besides the id and the deletion time. The
        // inserts name only id_produto and descricao, so the others stay NULL.
        const QString columns = "descricao, descricao_detalhada, id_prod_unidade, id_prod_grupo, "
                                "id_prod_subgrupo, preco_custo, outros_custos, preco_venda, "
                                "qtd_estoque, qtd_estoque_minimo, cst_icms, ncm, cest, "
                                "origem_mercadoria, codigo_produto, "
                                "codigo_produto_balanca_etiquetadora_habilitado, "
                                "codigo_produto_balanca_etiquetadora";
        // The same barcode rows serve all three schemas, so only the declared column types change
        // the outcome. Product ids come as integer, text, real and non-numeric text; codes come as
        // text, real, integer, blob, a lone tab and NULL. Rows 1 and 11 agree in product, code and
        // time, and row 8 holds a '|' inside the code.
        const QString barcodes = R"sql(
            INSERT INTO prod_cod_barras VALUES
                (1, 1, 'a1', '2024-01-02', NULL), (2, '1', 'a2', '2024-01-01', NULL),
                (3, 2, 'b1', NULL, NULL), (4, 3, 7.0, NULL, NULL), (5, 3, 789, NULL, NULL),
                (6, 'abc', X'414243', NULL, NULL), (7, 'ABC', 'no', NULL, NULL),
                (8, 1, 'x|y', '2024-01-03', NULL), (9, 1, char(9), '2024-01-03', NULL),
                (10, 1, NULL, NULL, NULL), (11, 1, 'a1', '2024-01-02', NULL),
                (12, '05', 'z', NULL, NULL), (13, 1.5, 'half', NULL, NULL),
                (14, 3, 1.5, NULL, NULL), (15, 2, 'deleted', NULL, 'x');
        )sql";
        // The fixture has already created both tables, so a CREATE TABLE without this prefix would
        // fail.
        const QString drop = "DROP TABLE produto; DROP TABLE prod_cod_barras; ";
        QTest::newRow("declared types")
            << QString()
            << "INSERT INTO produto (id_produto, descricao) VALUES (1, 'p1'), ('2', 'p2'), "
               "(3.0, 'p3'), (5, 'p5'), (7, 'p7');" +
                   barcodes;
        // Columns without a type have no affinity, so SQLite compares the ids as stored. Integer 3
        // equals real 3.0, but text '2' does not equal integer 2, and '5' does not equal '05', so
        // p2 and p5 get no barcodes. 'abc' matches row 6 and not the 'ABC' of row 7. Two products
        // share id 1, and each needs its own full list.
        QTest::newRow("untyped columns")
            << drop + "CREATE TABLE produto (id_produto, data_hora_deletado, " + columns + ");" +
                   "CREATE TABLE prod_cod_barras (id_prod_cod_barras, id_produto, codigo_barra, "
                   "data_hora_criado, data_hora_deletado);"
            << "INSERT INTO produto (id_produto, descricao) VALUES (1, 'p1'), ('2', 'p2'), "
               "(3.0, 'p3'), ('abc', 'p4'), ('5', 'p5'), (1.5, 'p6'), (1, 'p1 twin');" +
                   barcodes;
        // Comparing a TEXT column with an INTEGER one makes SQLite convert the text to a number
        // where it can. The product ids '5' and '05' then both match barcode 12, whose '05' was
        // stored as 5, and '3.0' matches the rows of product 3. A join that matched ids by their
        // text would lose these pairs.
        QTest::newRow("text ids against integer ids")
            << drop + "CREATE TABLE produto (id_produto TEXT, data_hora_deletado, " + columns +
                   ");" +
                   "CREATE TABLE prod_cod_barras (id_prod_cod_barras INTEGER PRIMARY KEY, "
                   "id_produto INTEGER, codigo_barra TEXT, data_hora_criado, data_hora_deletado);"
            << "INSERT INTO produto (id_produto, descricao) VALUES (1, 'p1'), ('2', 'p2'), "
               "('3.0', 'p3'), ('abc', 'p4'), ('5', 'p5'), ('05', 'p5 zero'), (1, 'p1 twin');" +
                   barcodes;
    }

    // Runs the products query directly and takes the barcodes that fromRow finds in each row, then
    // reads the same file through readProducts. The lists are compared by position, so both ways
    // must also return the products in the same order.
    void barcodesEqualTheSubquery() {
        QFETCH(QString, schema);
        QFETCH(QString, rows);
        CaxtorFixture db;
        db.exec(schema);
        db.exec(rows);

        std::vector<std::vector<std::string>> expected;
        {
            // The block ends this read-only connection before readProducts opens the same file, so
            // the two reads do not overlap.
            SqlConnection connection = SqlConnection::openReadOnly(db.path());
            connection.prepare(caxtor_queries::products).forEachRow([&](const SqlRow &row) {
                expected.push_back(CaxtorProduct::fromRow(row).barcodes);
            });
        }
        std::vector<std::vector<std::string>> actual;
        for (const CaxtorProduct &product : CaxtorReader::readProducts(db.path()))
            actual.push_back(product.barcodes);
        QCOMPARE(actual, expected);
        // Two sets of empty lists would compare equal. Asking for at least six barcodes in each
        // data row makes sure the schema and the inserts really produced matches.
        std::size_t total = 0;
        for (const auto &list : actual)
            total += list.size();
        QVERIFY(total >= 6);
    }

    // Customers and suppliers come back in one list. Customers are sorted by name, with ties by
    // id, and the suppliers follow: 'Distribuidora' is last although it would sort before 'Zeca'.
    // Deleted customers stay in the list as inactive.
    void participants() {
        CaxtorFixture db;
        db.exec(R"sql(
            INSERT INTO cidade VALUES (1, 'Curitiba', 'PR'), (2, 'Londrina', 'PR');
            INSERT INTO cliente VALUES
                (1, NULL, 'Zeca', '  ', '123.456.789-00', 'ISENTO', 'zeca@x.test', '4199'),
                (2, '2022-01-01', 'ana', NULL, NULL, NULL, NULL, NULL),
                (3, NULL, 'Ana', ' 11.222.333/0001-44 ', '999', NULL, NULL, NULL);
            INSERT INTO cliente_endereco VALUES
                (1, NULL, 1, 'Rua Um', '1', NULL, 'Centro', '80000-001', 1),
                (1, NULL, 1, 'Rua Dois', '2', 'Fundos', 'Batel', '80000-002', 2),
                (1, NULL, 0, 'Rua Tres', '3', NULL, NULL, NULL, 1),
                (1, '2022-01-01', 1, 'Rua Quatro', '4', NULL, NULL, NULL, 1),
                (3, NULL, NULL, 'Rua Cinco', '5', NULL, NULL, NULL, 1);
            INSERT INTO fornecedor VALUES (1, NULL, 'Distribuidora', 'Dist', '11222333000144',
                'IE', '4130', 'Av B', '5', NULL, 'Industrial', '81000-000', 2);
        )sql");
        const std::vector<CaxtorParticipant> all = CaxtorReader::readParticipants(db.path());
        // Id 1 appears three times: twice for Zeca, who has two live main addresses, and once for
        // the supplier. An id is therefore unique neither across the list nor within customers,
        // and source_table is needed to tell the two kinds apart.
        QCOMPARE(idsOf(all), QStringList({"2", "3", "1", "1", "1"}));

        QVERIFY(!all[0].is_active);
        QCOMPARE(all[0].document, std::string());
        // The CNPJ, trimmed, wins over the CPF '999'. Zeca shows the other way: his CNPJ is only
        // blanks, so the document becomes the CPF 123.456.789-00.
        QCOMPARE(all[1].document, std::string("11.222.333/0001-44"));
        // Customer 3 has an address, but its main flag is NULL, which does not count as main. The
        // customer is kept with an empty address.
        QCOMPARE(all[1].street, std::string()); // no live main address
        QCOMPARE(all[1].fantasy_name, std::string());
        // One participant per live main address.
        QStringList streets{QString::fromStdString(all[2].street),
                            QString::fromStdString(all[3].street)};
        streets.sort();
        QCOMPARE(streets, QStringList({"Rua Dois", "Rua Um"}));
        // The two rows for Zeca tie on name and id, so their relative order is not relied on. The
        // streets were sorted for the check, and the record is picked here by its street.
        const CaxtorParticipant &second = all[2].street == "Rua Dois" ? all[2] : all[3];
        QCOMPARE(jsonOf(second),
                 R"({"legacy_id":"1","source_table":"cliente","name":"Zeca","fantasy_name":"",)"
                 R"("document":"123.456.789-00","state_registration":"ISENTO",)"
                 R"("email":"zeca@x.test","phone":"4199","street":"Rua Dois","number":"2",)"
                 R"("complement":"Fundos","district":"Batel","zipcode":"80000-002",)"
                 R"("city":"Londrina","state":"PR","is_customer":true,"is_supplier":false,)"
                 R"("is_active":true})");
        QCOMPARE(jsonOf(all[4]),
                 R"({"legacy_id":"1","source_table":"fornecedor","name":"Distribuidora",)"
                 R"("fantasy_name":"Dist","document":"11222333000144","state_registration":"IE",)"
                 R"("email":"","phone":"4130","street":"Av B","number":"5","complement":"",)"
                 R"("district":"Industrial","zipcode":"81000-000","city":"Londrina",)"
                 R"("state":"PR","is_customer":false,"is_supplier":true,"is_active":true})");
    }

    // Eight sales cover each way a sale can be dropped, fall back to another column, or end up
    // without a fiscal document. Items and payments are nested in their sale, leaving out those
    // that are deleted or whose sale is not returned.
    void sales() {
        CaxtorFixture db;
        // The four added columns have names that nota_fiscal uses too, so a query joining the
        // tables must say which one it means. Sale 1 holds 'S-VENDA' and 'K-VENDA' in them, while
        // its invoice holds '1' and 'KEY10'; the fiscal document must show the invoice's values.
        db.exec(R"sql(
            ALTER TABLE venda ADD COLUMN serie TEXT;
            ALTER TABLE venda ADD COLUMN numero TEXT;
            ALTER TABLE venda ADD COLUMN chave_acesso TEXT;
            ALTER TABLE venda ADD COLUMN data_hora_emissao TEXT;
            INSERT INTO nota_fiscal VALUES
                (10, '55', 1, 'KEY10', '1', '100', '2024-03-01 10:00', X'EFBBBF3C612F3E',
                 '  <ret/>  ', 'P1', 100, 'Autorizado', NULL, NULL, NULL, 'x', NULL),
                (11, 'NFC-e 65', 1, NULL, NULL, NULL, NULL, NULL, NULL, 'P2', NULL, NULL, NULL,
                 NULL, 'C2', NULL, NULL),
                (12, NULL, 1, NULL, NULL, NULL, NULL, X'3C613EFF3C2F613E', NULL, NULL, NULL, NULL,
                 NULL, NULL, NULL, NULL, NULL),
                (13, '55', 0, NULL, NULL, NULL, NULL, NULL, NULL, 'P3', NULL, NULL, NULL, NULL,
                 NULL, NULL, NULL),
                (14, '55', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'P4', NULL, NULL, NULL, NULL,
                 NULL, NULL, NULL);
            INSERT INTO venda VALUES
                (1, 'V1', '2024-03-01 10:05', '2024-03-01 10:00', NULL, 5, '  ', '123.456.789-00',
                 'Zeca', 0, 20, 5, '2,50', 1, 2, 3, 26.5, ' obs ', 10,
                 'S-VENDA', 'N-VENDA', 'K-VENDA', 'E-VENDA'),
                (2, 'V2', '   ', '2024-01-01 09:00', NULL, NULL, '11222333000144', '999', NULL, 1,
                 0, 0, 0, 0, 0, 0, 0, NULL, 11, NULL, NULL, NULL, NULL),
                (3, 'V3', NULL, '2024-03-01', NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0,
                 NULL, NULL, NULL, NULL, NULL, NULL),
                (4, 'V4', '2024-03-02', '2024-03-02', '2024-03-05', NULL, NULL, NULL, NULL, 0, 0,
                 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL),
                (5, 'V5', '2024-03-03', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0,
                 NULL, 13, NULL, NULL, NULL, NULL),
                (6, 'V6', '2024-03-04', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0,
                 NULL, 99, 'S6', 'N6', 'K6', NULL),
                (7, 'V7', '2024-03-05', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0,
                 NULL, 12, NULL, NULL, NULL, NULL),
                (8, 'V8', '2024-03-06', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0,
                 NULL, 14, NULL, NULL, NULL, NULL);
            INSERT INTO venda_item VALUES
                (1, 1, 100, 'Queijo', 'KG', 2, 10, 1, '0,5', 19.5, 4, 1, 0, NULL,
                 '2024-03-01 10:01', NULL),
                (2, 1, 101, 'Pao', 'UN', 1, 1, 0, 0, 1, 0.5, 0, 1, 'cancelado',
                 '2024-03-01 10:00:30', NULL),
                (3, 1, 102, 'Apagado', 'UN', 1, 1, 0, 0, 1, 0, 0, 0, NULL, NULL, '2024-03-02'),
                (4, 3, 100, 'Aberta', 'UN', 1, 1, 0, 0, 1, 0, 0, 0, NULL, NULL, NULL),
                (5, 2, 100, 'Cancelada', 'UN', 3, 1, 0, 0, 3, 0, 0, 0, NULL, NULL, NULL);
            INSERT INTO venda_forma_pagamento VALUES
                (1, 1, 3.0, 26.5, 30, NULL, 'VISA', 0, '2024-03-01 10:05', NULL),
                (2, 1, NULL, 0, 0, '2024-04-01', NULL, 1, '2024-03-01 10:06', NULL),
                (3, 3, 1, 5, 5, NULL, NULL, 0, NULL, NULL);
        )sql");
        const std::vector<CaxtorSale> sales = CaxtorReader::readSales(db.path());
        // Open and deleted sales are left out; a blank finalisation time sorts first.
        QCOMPARE(idsOf(sales), QStringList({"2", "1", "5", "6", "7", "8"}));
        // Discount is 5 + '2,50' = 7.5 and surcharge 1 + 2 + 3 = 6. The total is the stored 26.5
        // and is not worked out from the other amounts, which would give 18.5. Item 2 comes before
        // item 1 because it was created 30 seconds earlier; a cancelled item is kept and a deleted
        // one is not. Item discount is 1 + '0,5' and item cost 4 + 1. The payment code 3.0 becomes
        // 3, and NULL becomes -1. The request XML loses its leading byte order mark and the
        // response its outer blanks.
        QCOMPARE(jsonOf(sales[1]),
                 R"({"legacy_id":"1","code":"V1","sale_date":"2024-03-01 10:05",)"
                 R"("customer_legacy_id":"5","customer_document":"123.456.789-00",)"
                 R"("customer_name":"Zeca","is_cancelled":false,"subtotal":20.0,"discount":7.5,)"
                 R"("surcharge":6.0,"total":26.5,"notes":"obs","fiscal":{"legacy_id":"10",)"
                 R"("model":"55","access_key":"KEY10","series":"1","number":"100",)"
                 R"("issue_date":"2024-03-01 10:00","request_xml":"<a/>","response_xml":"<ret/>",)"
                 R"("protocol":"P1","status_code":"100","status_message":"Autorizado",)"
                 R"("cancel_request_xml":"","cancel_response_xml":"","cancel_protocol":"",)"
                 R"("status":"authorized"},"items":[{"legacy_id":"2","sale_legacy_id":"1",)"
                 R"("product_legacy_id":"101","description":"Pao","unit":"UN","quantity":1.0,)"
                 R"("unit_price":1.0,"discount":0.0,"total":1.0,"cost":0.5,"is_cancelled":true,)"
                 R"("notes":"cancelado"},{"legacy_id":"1","sale_legacy_id":"1",)"
                 R"("product_legacy_id":"100","description":"Queijo","unit":"KG","quantity":2.0,)"
                 R"("unit_price":10.0,"discount":1.5,"total":19.5,"cost":5.0,)"
                 R"("is_cancelled":false,"notes":""}],"payments":[{"legacy_id":"1",)"
                 R"("sale_legacy_id":"1","payment_code":3,"amount":26.5,"received_amount":30.0,)"
                 R"("due_date":"","card_brand":"VISA","is_cancelled":false},{"legacy_id":"2",)"
                 R"("sale_legacy_id":"1","payment_code":-1,"amount":0.0,"received_amount":0.0,)"
                 R"("due_date":"2024-04-01","card_brand":"","is_cancelled":true}]})");

        const CaxtorSale &cancelled = sales[0];
        QVERIFY(cancelled.is_cancelled);
        // The finalisation time is blank but not NULL, so the sale counts as finalised and its
        // date falls back to the creation time. Sale 3, where the column is NULL, is treated as
        // open.
        QCOMPARE(cancelled.sale_date, std::string("2024-01-01 09:00"));
        QCOMPARE(cancelled.customer_document, std::string("11222333000144"));
        QCOMPARE(idsOf(cancelled.items), QStringList({"5"}));
        QVERIFY(cancelled.fiscal);
        // The stored model is 'NFC-e 65', which is reduced to the bare number.
        QCOMPARE(cancelled.fiscal->model, std::string("65"));
        // Invoice 11 has both an authorisation protocol and a cancellation protocol, and the
        // status must not stay at authorized.
        QCOMPARE(cancelled.fiscal->status, std::string("cancelled"));

        // Homologation invoice: no document, and empty lists stay lists.
        QVERIFY(jsonOf(sales[2]).endsWith(R"("fiscal":null,"items":[],"payments":[]})"));
        // Sale 6 points to invoice 99, which does not exist. The series, number and key in the
        // sale's own columns must not be used to build a document in its place.
        QVERIFY(!sales[3].fiscal); // invoice row missing
        // Only an environment of 1 gives a document here: NULL is treated like the 0 of invoice
        // 13, even though invoice 14 has a protocol.
        QVERIFY(!sales[5].fiscal); // environment NULL

        const CaxtorSale &failed = sales[4];
        QVERIFY(failed.fiscal);
        // Invoice 12 is a production invoice without any protocol, so the document exists but with
        // status error. Its model is NULL and falls back to 65.
        QCOMPARE(failed.fiscal->status, std::string("error"));
        QCOMPARE(failed.fiscal->model, std::string("65"));
        // The stored XML has a single byte FF between the tags, which is never valid in UTF-8. It
        // becomes one U+FFFD and the markup around it survives.
        QCOMPARE(QString::fromStdString(failed.fiscal->request_xml), "<a>\uFFFD</a>");
        // Sales 2, 6, 7 and 8 reach jsonOf only here, so this loop is what compares writeJson with
        // toJson for a blank date, a missing document and replaced text.
        for (const CaxtorSale &sale : sales)
            QVERIFY2(!jsonOf(sale).startsWith("writeJson gave"), qPrintable(jsonOf(sale)));
    }

    // Entries take their fiscal data from the purchase invoice when there is one. The columns
    // added to entrada repeat the invoice's column names with other values, so a mix-up between
    // the two tables shows in the result.
    void stockEntries() {
        CaxtorFixture db;
        db.exec(R"sql(
            ALTER TABLE entrada ADD COLUMN serie TEXT;
            ALTER TABLE entrada ADD COLUMN numero TEXT;
            ALTER TABLE entrada ADD COLUMN chave_acesso TEXT;
            ALTER TABLE entrada ADD COLUMN valor_total REAL;
            INSERT INTO nota_fiscal_compra VALUES (1, 'KEYC1', 1, 123, '2024-02-01', 150.75, NULL),
                (2, NULL, NULL, '123', '2024-01-15', 10, NULL);
            INSERT INTO entrada VALUES
                (1, 7, 1, '2024-02-02', '2024-02-02 08:00', 'COMPRA', NULL, 'X', 'Y', 'KX', 999),
                (2, 7, 2, NULL, '2024-03-01', 'COMPRA', NULL, NULL, NULL, NULL, NULL),
                (3, NULL, NULL, '2024-02-10', NULL, 'AJUSTE', NULL, 'S3', 'N3', 'K3', 999),
                (4, NULL, NULL, '2024-02-11', NULL, NULL, NULL, NULL, NULL, NULL, NULL),
                (5, NULL, NULL, '2024-02-12', NULL, NULL, NULL, NULL, NULL, NULL, NULL),
                (6, NULL, NULL, '2024-02-13', NULL, NULL, '2024-03-01', NULL, NULL, NULL, NULL);
            INSERT INTO entrada_item VALUES (1, 1, 100, 10, 2.5, 25, 2, NULL),
                (2, 1, 101, '1,5', 3, 4.5, 1, NULL), (3, 2, 100, 1, 1, 1, NULL, NULL),
                (4, 3, 102, 1, 1, 1, NULL, NULL), (5, 4, 100, 1, 1, 1, NULL, '2024-03-01'),
                (6, 6, 100, 1, 1, 1, NULL, NULL);
        )sql");
        const std::vector<CaxtorStockEntry> entries = CaxtorReader::readStockEntries(db.path());
        // Ordered by the entry date, else the invoice's emission; entries without live items
        // are dropped.
        QCOMPARE(idsOf(entries), QStringList({"2", "1", "3"}));
        // The reference joins series and number, 1 and 123, into 1/123. The total is the invoice's
        // 150.75, not the 999 of the entry. Item 2 comes first because its invoice item number is
        // 1, although its id is higher.
        QCOMPARE(jsonOf(entries[1]),
                 R"({"legacy_id":"1","supplier_legacy_id":"7","purchase_fiscal_legacy_id":"1",)"
                 R"("entry_date":"2024-02-02","type":"COMPRA","reference":"1/123",)"
                 R"("access_key":"KEYC1","series":"1","number":"123","total":150.75,)"
                 R"("items":[{"legacy_id":"2","entry_legacy_id":"1","product_legacy_id":"101",)"
                 R"("quantity":1.5,"unit_cost":3.0,"total_cost":4.5,"invoice_item_number":"1"},)"
                 R"({"legacy_id":"1","entry_legacy_id":"1","product_legacy_id":"100",)"
                 R"("quantity":10.0,"unit_cost":2.5,"total_cost":25.0,)"
                 R"("invoice_item_number":"2"}]})");
        // The date shown and the date sorted by differ. Entry 2 has no date of its own, so it
        // shows its creation time, 1 March, but sorts by the invoice's emission, 15 January, and
        // therefore comes first. Sorting by entry_date would put it last.
        QCOMPARE(entries[0].entry_date, std::string("2024-03-01"));
        // A missing series leaves its side of the slash empty. An entry without an invoice uses
        // its own id instead, as entry 3 does with reference 3.
        QCOMPARE(entries[0].reference, std::string("/123"));
        // Without an invoice the invoice's columns are NULL, whatever the entry table holds.
        QVERIFY(
            jsonOf(entries[2])
                .startsWith(
                    R"({"legacy_id":"3","supplier_legacy_id":"","purchase_fiscal_legacy_id":"",)"
                    R"("entry_date":"2024-02-10","type":"AJUSTE","reference":"3","access_key":"",)"
                    R"("series":"","number":"","total":0.0,"items":[)"));
    }

    // Legacy tables without keys may repeat an id, and a join then repeats a row: every row
    // read gets its children, wherever the order puts it.
    void repeatedRowsEachGetTheirChildren() {
        CaxtorFixture db;
        // The tables are created again without keys, since only then can an id repeat. Sale id 1
        // is used by A and C, with B between them by date, and invoice 10 has two rows, so B is
        // read twice. The invoices are marked as production because otherwise they would give no
        // fiscal document.
        db.exec(R"sql(
            DROP TABLE venda; DROP TABLE nota_fiscal; DROP TABLE entrada;
            DROP TABLE nota_fiscal_compra;
            CREATE TABLE venda (id_venda, codigo_venda, data_hora_finalizada, data_hora_criado,
                data_hora_deletado, id_cliente, cnpj_cliente, cpf_cliente, nome_cliente,
                cancelada_pelo_usuario, valor_total_bruto_itens,
                valor_total_desconto_reais_itens, desconto_reais, valor_total_acrescimos,
                valor_total_taxas_servico, delivery_taxa_valor, valor_total, observacao,
                id_nota_fiscal);
            CREATE TABLE nota_fiscal (id_nota_fiscal, modelo, is_ambiente_producao, chave_acesso,
                serie, numero, data_hora_emissao, xml_enviado_autorizacao,
                xml_retornado_autorizacao, protocolo_autorizacao, c_msg, x_msg,
                xml_enviado_cancelamento, xml_retornado_cancelamento, protocolo_cancelamento,
                situacao, data_hora_deletado);
            CREATE TABLE entrada (id_entrada, id_fornecedor, id_nota_fiscal_compra, data_hora,
                data_hora_criado, tipo_entrada, data_hora_deletado);
            CREATE TABLE nota_fiscal_compra (id_nota_fiscal_compra, chave_acesso, serie, numero,
                data_hora_emissao, valor_total, data_hora_deletado);

            INSERT INTO venda (id_venda, codigo_venda, data_hora_finalizada, id_nota_fiscal)
                VALUES (1, 'A', '2024-01-01', NULL), (2, 'B', '2024-01-02', 10),
                       (1, 'C', '2024-01-03', NULL), (3, 'D', '2024-01-04', NULL);
            INSERT INTO nota_fiscal (id_nota_fiscal, is_ambiente_producao, chave_acesso)
                VALUES (10, 1, 'K1'), (10, 1, 'K2');
            INSERT INTO venda_item (id_venda_item, id_venda, qtd) VALUES (1, 1, 1), (2, 2, 2),
                (3, 1, 3), (4, 3, 4);
            INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda)
                VALUES (1, 2), (2, 1);

            INSERT INTO nota_fiscal_compra (id_nota_fiscal_compra, numero, data_hora_emissao)
                VALUES (5, '1', '2024-01-01'), (5, '2', '2024-03-01');
            INSERT INTO entrada (id_entrada, id_nota_fiscal_compra, data_hora)
                VALUES (1, 5, NULL), (2, NULL, '2024-02-01');
            INSERT INTO entrada_item (id_entrada_item, id_entrada) VALUES (1, 1), (2, 2), (3, 1);
        )sql");
        const auto sales = CaxtorReader::readSales(db.path());
        QCOMPARE(idsOf(sales), QStringList({"1", "2", "2", "1", "3"}));
        QStringList children;
        // Each sale becomes code:items/payments/key, for example A:1,3/2/ for items 1 and 3,
        // payment 2 and no invoice. A and C must both list the same children; handing them to the
        // first match alone, or moving them out of a shared list, would leave the later row empty.
        for (const CaxtorSale &sale : sales)
            children << QString::fromStdString(sale.code + ":") + idsOf(sale.items).join(",") +
                            "/" + idsOf(sale.payments).join(",") + "/" +
                            QString::fromStdString(sale.fiscal ? sale.fiscal->access_key : "");
        children.sort(); // the order of the two invoice rows is SQLite's own
        QCOMPARE(children, QStringList({"A:1,3/2/", "B:2/1/K1", "B:2/1/K2", "C:1,3/2/", "D:4//"}));

        // The entry with two invoice rows sorts once by each invoice's date.
        const auto entries = CaxtorReader::readStockEntries(db.path());
        // Entry 1 is read with the invoice dates 1 January and 1 March, and entry 2 has 1
        // February, so the two rows of entry 1 end up on either side of it. Code that expects rows
        // of the same id to be neighbours would break here.
        QCOMPARE(idsOf(entries), QStringList({"1", "2", "1"}));
        for (const CaxtorStockEntry &entry : entries)
            QCOMPARE(idsOf(entry.items),
                     entry.legacy_id == "1" ? QStringList({"1", "3"}) : QStringList({"2"}));
        // Joins the two number strings: '1' from the January invoice, then '2' from the March one.
        // This proves that each row kept its own invoice and that they are in date order.
        QCOMPARE(entries[0].number + entries[2].number, std::string("12"));
    }

    // Rows are ordered by date and deleted ones are left out, as is row 2, the only one with a
    // value in its third column. Quantities keep their sign, so -3 stays a reduction, and '2,5' is
    // read with a decimal comma.
    void stockAdjustments() {
        CaxtorFixture db;
        db.exec(R"sql(
            INSERT INTO prod_ajuste_estoque VALUES (1, 100, NULL, '2024-01-02', -3, NULL),
                (2, 100, 5, '2024-01-01', 4, NULL), (3, 101, NULL, '2024-01-01', '2,5', NULL),
                (4, 101, NULL, '2024-01-01', 1, '2024-02-01');
        )sql");
        const auto adjustments = CaxtorReader::readStockAdjustments(db.path());
        QCOMPARE(idsOf(adjustments), QStringList({"3", "1"}));
        QCOMPARE(adjustments[0].quantity, 2.5);
        QCOMPARE(jsonOf(adjustments[1]),
                 R"({"legacy_id":"1","product_legacy_id":"100","adjustment_date":"2024-01-02",)"
                 R"("quantity":-3.0})");
    }

    // Only non-empty blobs of live rows become photos: text, an empty blob, NULL and a deleted row
    // are all skipped without an error. Within a product the main photo comes first, so photo 2
    // precedes photo 1. A NULL main flag does not exclude a photo.
    void photos() {
        CaxtorFixture db;
        db.exec(R"sql(
            INSERT INTO prod_foto VALUES (1, 100, X'010203', 0, NULL), (2, 100, X'89504E47', 1, NULL),
                (3, 101, 'texto', 1, NULL), (4, 101, X'', 0, NULL), (5, 102, X'01', 0, '2024-01-01'),
                (6, 103, NULL, 1, NULL), (7, 104, X'0102', NULL, NULL);
        )sql");
        const auto photos = CaxtorReader::readPhotos(db.path());
        QCOMPARE(idsOf(photos), QStringList({"2", "1", "7"}));
        QCOMPARE(jsonOf(photos[0]),
                 R"({"legacy_id":"2","product_legacy_id":"100","blob_base64":"iVBORw==",)"
                 R"("mime_type":"image/jpeg","is_main":true})");
        // The three blobs used here have lengths 4, 3 and 2, which gives base64 endings with two,
        // no and one padding character.
        QCOMPARE(photos[1].blob_base64, std::string("AQID"));
        QCOMPARE(photos[2].blob_base64, std::string("AQI="));
        // Every byte value, in a photo of a realistic length.
        QByteArray bytes;
        // 7 and 256 have no common factor, so i * 7 % 256 passes through all 256 byte values
        // before it repeats. The length 3001 is one more than a multiple of 3, so the last group
        // is a partial one and needs padding.
        for (int i = 0; i < 3001; ++i)
            bytes += static_cast<char>(i * 7 % 256);
        db.exec("INSERT INTO prod_foto VALUES (8, 105, X'" + QString::fromLatin1(bytes.toHex()) +
                "', NULL, NULL)");
        // back() is the new photo because its product id, 105, is the highest. Qt's own encoder
        // gives the expected text.
        QCOMPARE(QByteArray::fromStdString(CaxtorReader::readPhotos(db.path()).back().blob_base64),
                 bytes.toBase64());
    }

    // Each row puts a word into a column read as a number or flag, and names the reader to call
    // and the column the error must mention. Unlike the prices, where bad text gives 0, these
    // columns stop the whole read.
    void textInNumericColumnFailsTheRead_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("column");
        QTest::newRow("product scale flag")
            << "INSERT INTO produto (id_produto, codigo_produto_balanca_etiquetadora_habilitado) "
               "VALUES (1, 'sim')"
            << "products"
            << "codigo_produto_balanca_etiquetadora_habilitado";
        // Sale 99 does not exist, so this item would never appear in the result. The read must
        // fail all the same, which means a row's values are checked even when no sale claims it;
        // the payment row below does the same.
        QTest::newRow("item of a sale that is dropped")
            << "INSERT INTO venda_item (id_venda_item, id_venda, cancelado) VALUES (1, 99, 'nao')"
            << "sales"
            << "cancelado";
        QTest::newRow("payment code")
            << "INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda, "
               "forma_pagamento) VALUES (1, 99, 'PIX')"
            << "sales"
            << "forma_pagamento";
        QTest::newRow("invoice environment")
            << "INSERT INTO nota_fiscal (id_nota_fiscal, is_ambiente_producao) VALUES (1, 'S');"
               "INSERT INTO venda (id_venda, data_hora_finalizada, id_nota_fiscal) "
               "VALUES (1, '2024-01-01', 1)"
            << "sales"
            << "is_ambiente_producao";
        QTest::newRow("photo main flag") << "INSERT INTO prod_foto VALUES (1, 1, X'01', 'S', NULL)"
                                         << "photos"
                                         << "principal";
    }

    void textInNumericColumnFailsTheRead() {
        QFETCH(QString, rows);
        QFETCH(QString, read);
        QFETCH(QString, column);
        CaxtorFixture db;
        db.exec(rows);
        // Maps the name in the data row to a reader, each wrapped so that its result is dropped
        // and all share one signature. A name that is not in the map makes at() throw
        // std::out_of_range, which the handler for Failure does not catch.
        const std::map<QString, std::function<void(const QString &)>> reads{
            {"products", [](const QString &p) { CaxtorReader::readProducts(p); }},
            {"sales", [](const QString &p) { CaxtorReader::readSales(p); }},
            {"photos", [](const QString &p) { CaxtorReader::readPhotos(p); }},
        };
        try {
            reads.at(read)(db.path());
            QFAIL("the read succeeded");
        } catch (const Failure &failure) {
            // Only the start of the message is compared, up to and including the column name, so
            // whatever follows it is free to change. The full text is printed when the check
            // fails.
            QVERIFY2(failure.displayText().startsWith("Exception: Valor nao numerico na coluna " +
                                                      column),
                     qPrintable(failure.displayText()));
        }
    }

    // Old point-of-sale versions wrote Latin-1 into TEXT columns.
    void invalidUtf8TextSerialisesWithReplacement() {
        CaxtorFixture db;
        // CAST from a blob to TEXT keeps the bytes as they are, which is how malformed UTF-8 gets
        // into a text column here. A plain string literal could not hold it.
        db.exec("INSERT INTO cliente (id_cliente, nome) VALUES (1, CAST(X'4A6FE36F' AS TEXT));"
                "INSERT INTO produto (id_produto, descricao, codigo_produto) "
                "VALUES (1, CAST(X'4D61C3A7E3' AS TEXT), CAST(X'41FF' AS TEXT));"
                "INSERT INTO prod_cod_barras VALUES (1, 1, CAST(X'3738FF' AS TEXT), NULL, NULL);");
        const auto participants = CaxtorReader::readParticipants(db.path());
        // Byte E3 announces a three-byte sequence, but a plain 'o' follows. Only the E3 is
        // replaced, and the 'o' must not be swallowed with it.
        QCOMPARE(jsonOf(participants.at(0)).contains("\"name\":\"Jo\uFFFDo\""), true);
        const auto products = CaxtorReader::readProducts(db.path());
        const QString json = jsonOf(products.at(0));
        // The name has a valid two-byte ç followed by a cut-off E3 at the very end. The ç must
        // stay whole and only the last byte is replaced, so a correct character next to a bad one
        // is not harmed.
        QVERIFY2(json.contains("\"name\":\"Ma\u00E7\uFFFD\",\"sku\":\"A\uFFFD\""),
                 qPrintable(json));
        QVERIFY2(json.contains("\"barcodes\":[\"78\uFFFD\"]"), qPrintable(json));
    }
};

// Supplies main() with an application object that needs no display. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp, and its meta-object code must be
// compiled where the class is visible.
QTEST_GUILESS_MAIN(CaxtorRecordsTest)
#include "CaxtorRecordsTest.moc"
