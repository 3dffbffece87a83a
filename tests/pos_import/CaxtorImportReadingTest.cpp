#include "pos_import/CaxtorImportReading.h"
#include "core/BackgroundRelease.h"
#include "fixtures/CaxtorFixture.h"
#include "pos_import/CaxtorReader.h"
#include "pos_import/DatabaseCopy.h"
#include "pos_import/DatabaseHash.h"
#include "service/Failure.h"
#include "service/Json.h"
#include "support/AwaitTask.h"
#include "support/TempPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <cmath>
#include <map>
#include <sqlite3.h>

using test_support::awaitTask;

// Qt Test passes column values through QVariant, so the enum must be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(CaxtorRecordKind)

namespace {

// A few records of every kind, with the rows each list leaves out: an open and a deleted
// sale with items, a cancelled sale and item, an entry without items, an adjustment of an
// entry, photos without bytes.
void addMixedRecords(const CaxtorFixture &db) {
    // Dates and names run against the ids: sale 1 is finalised on 03-09 and sale 7 on 03-03,
    // product 1 is 'Produto 7' and product 7 'Produto 1'. Ordering by id and ordering by date or
    // name therefore give different lists. Stock is i * 1.5 - 3, so product 1 is negative (-1.5)
    // and product 2 is exactly 0, which the initial stock list has to drop. The filters on i % 9 +
    // 1 and i % 6 + 1 leave sale 5 and entry 4 without items. Changing row counts here affects the
    // minimum of three records the slice test asks for.
    db.exec(R"sql(
        INSERT INTO cidade VALUES (1, 'Curitiba', 'PR');
        INSERT INTO prod_unidade VALUES (1, 'KG');
        INSERT INTO prod_grupo VALUES (1, 'Frios', NULL), (2, 'bebidas', '2024-01-01');
        INSERT INTO prod_subgrupo VALUES (1, 1, 'Queijos', NULL);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7)
        INSERT INTO produto (id_produto, descricao, id_prod_unidade, qtd_estoque, codigo_produto)
        SELECT i, 'Produto ' || (8 - i), 1, i * 1.5 - 3, 'P' || i FROM n;
        INSERT INTO prod_cod_barras VALUES (1, 1, '789', NULL, NULL), (2, 1, '790', NULL, NULL),
            (3, 4, '111', NULL, NULL), (4, 6, '', NULL, NULL);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)
        INSERT INTO cliente (id_cliente, nome) SELECT i, 'Cliente ' || i FROM n;
        INSERT INTO cliente_endereco VALUES (2, NULL, 1, 'Rua A', '1', NULL, NULL, NULL, 1),
            (2, NULL, 1, 'Rua B', '2', NULL, NULL, NULL, 1);
        INSERT INTO fornecedor (id_fornecedor, razao_social) VALUES (1, 'Dist B'), (2, 'Dist A');
        INSERT INTO nota_fiscal (id_nota_fiscal, modelo, is_ambiente_producao,
                                 xml_enviado_autorizacao, protocolo_autorizacao)
            VALUES (1, '55', 1, '<nfe/>', 'P1'), (2, '65', 1, X'3C613EFF', NULL);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9)
        INSERT INTO venda (id_venda, codigo_venda, data_hora_finalizada, data_hora_deletado,
                           cancelada_pelo_usuario, valor_total, id_nota_fiscal)
        SELECT i, 'V' || i, CASE WHEN i = 8 THEN NULL ELSE '2024-03-0' || (10 - i) END,
               CASE WHEN i = 9 THEN '2024-04-01' END, i = 3, i * 10,
               CASE WHEN i IN (1, 2) THEN i END
        FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
        INSERT INTO venda_item (id_venda_item, id_venda, id_produto, qtd, cancelado,
                                data_hora_criado)
        SELECT i, i % 9 + 1, i % 7 + 1, i * 0.5, i = 4, '2024-03-01' FROM n WHERE i % 9 + 1 <> 5;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
        INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda, forma_pagamento,
                                           valor)
        SELECT i, i % 9 + 1, i % 4, i FROM n;
        INSERT INTO nota_fiscal_compra VALUES (1, 'K1', '1', '100', '2024-01-05', 50, NULL);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6)
        INSERT INTO entrada (id_entrada, id_nota_fiscal_compra, data_hora, data_hora_deletado)
        SELECT i, CASE WHEN i = 2 THEN 1 END, '2024-01-0' || (7 - i),
               CASE WHEN i = 6 THEN '2024-02-01' END
        FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
        INSERT INTO entrada_item (id_entrada_item, id_entrada, id_produto, quantidade,
                                  numero_item_nota_fiscal)
        SELECT i, i % 6 + 1, i % 7 + 1, i, i FROM n WHERE i % 6 + 1 <> 4;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6)
        INSERT INTO prod_ajuste_estoque (id_prod_ajuste_estoque, id_produto, id_entrada,
                                         data_hora_criado, qtd_ajuste)
        SELECT i, i % 7 + 1, CASE WHEN i = 3 THEN 1 END, '2024-02-0' || i, 1 - i FROM n;
        INSERT INTO prod_foto VALUES (1, 1, X'FFD8FF', 0, NULL), (2, 2, X'0102', 1, NULL),
            (3, 3, 'texto', 1, NULL), (4, 4, X'', 0, NULL), (5, 5, X'01', 0, NULL),
            (6, 6, X'02', 1, NULL), (7, 7, X'03', 0, '2024-01-01');
    )sql");
}

// Hashes only the file at this path, not a log that SQLite may keep beside it. A file that cannot
// be opened gives an empty array instead of a failure.
QByteArray digestOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Keeps the total the stream announced apart from the slices it delivered, so that tests can check
// one against the other.
struct StreamRead {
    std::int64_t total = 0;
    std::vector<CaxtorSlice> slices;
};

// Drains one stream of a reading that is already open. The stream ends with this call while the
// reading stays with the caller, who can go on to read other kinds from it.
StreamRead readStream(CaxtorImportReading &reading, CaxtorRecordKind kind, int sliceSize) {
    StreamRead read;
    const std::shared_ptr<CaxtorSliceStream> stream = awaitTask(reading.stream(kind, sliceSize));
    read.total = stream->total();
    // An empty optional marks the end of the stream. A slice with no records would still count as
    // a slice and be appended, which lets the empty database test notice one.
    while (std::optional<CaxtorSlice> slice = awaitTask(stream->next()))
        read.slices.push_back(std::move(*slice));
    return read;
}

// The text of the failure that stops a stream read to its end; empty when none does.
QString failureReadingToTheEnd(CaxtorSliceStream &stream) {
    try {
        while (awaitTask(stream.next())) {
        }
    } catch (const Failure &failure) {
        return failure.displayText();
    }
    return {};
}

// Opens a reading for this one kind and drops it on return. The slices are used after that, so
// they have to own their text.
StreamRead readStream(const QString &path, CaxtorRecordKind kind, int sliceSize) {
    const auto reading = awaitTask(CaxtorImportReading::open(path));
    return readStream(*reading, kind, sliceSize);
}

// Uses the records' own toJson, so the expected objects carry the same keys in the same order as
// the slices must.
template <class Record> std::vector<Json> jsonOf(const std::vector<Record> &records) {
    std::vector<Json> objects;
    for (const Record &record : records)
        objects.push_back(record.toJson());
    return objects;
}

// The opening stock as the import computes it from whole lists.
std::vector<Json> openingStockFromLists(const QString &path) {
    // Net movement per product: entries and adjustments add, sales subtract. operator[] starts a
    // missing product at 0.0, so a product that never moved needs no special case.
    std::map<std::string, double> balance;
    for (const CaxtorStockEntry &entry : CaxtorReader::readStockEntries(path))
        for (const CaxtorStockEntryItem &item : entry.items)
            balance[item.product_legacy_id] += item.quantity;
    for (const CaxtorStockAdjustment &adjustment : CaxtorReader::readStockAdjustments(path))
        balance[adjustment.product_legacy_id] += adjustment.quantity;
    // Cancellation is tested twice because a cancelled sale is still in the list with its items,
    // and a valid sale can hold a cancelled item. Neither took goods out of stock.
    for (const CaxtorSale &sale : CaxtorReader::readSales(path))
        if (!sale.is_cancelled)
            for (const CaxtorSaleItem &item : sale.items)
                if (!item.is_cancelled)
                    balance[item.product_legacy_id] -= item.quantity;
    std::vector<Json> objects;
    for (const CaxtorProduct &product : CaxtorReader::readProducts(path)) {
        // Works backwards from the current stock: what is there now minus what the movements
        // explain. In the mixed records product 2 has stock 0, entries of 1 + 8 and sales of 0.5 +
        // 7.5, so its balance is 1 and its opening -1. A product with no stock can thus still need
        // an opening.
        const double opening = product.stock_quantity - balance[product.legacy_id];
        // The limit applies to the value before rounding and in both directions, so -0.00005 is
        // dropped as well as 0.00005. A difference of exactly 0.0001 is also dropped.
        if (std::fabs(opening) <= 0.0001)
            continue;
        Json object = product.toJson();
        // Going through four-decimal text removes the noise of adding doubles and gives the double
        // closest to the decimal, so 3.14159 becomes exactly the value written 3.1416. The key is
        // added after the product's own keys and must stay last.
        object["opening_quantity"] = QString::number(opening, 'f', 4).toDouble();
        objects.push_back(std::move(object));
    }
    return objects;
}

// Gives the expected records of a kind from the whole-list readers. The slice tests take this
// result as the truth, both for the contents and for the order.
std::vector<Json> listOf(const QString &path, CaxtorRecordKind kind) {
    using namespace CaxtorReader;
    switch (kind) {
    case CaxtorRecordKind::Participants:
        return jsonOf(readParticipants(path));
    case CaxtorRecordKind::Products:
        return jsonOf(readProducts(path));
    case CaxtorRecordKind::OpeningStock:
        return openingStockFromLists(path);
    // Initial stock is the product list without the products whose stock is practically zero.
    // Comparing the absolute value keeps negative stock: -1.5 stays, 0 goes.
    case CaxtorRecordKind::InitialStock: {
        std::vector<CaxtorProduct> products = readProducts(path);
        std::erase_if(products, [](const CaxtorProduct &product) {
            return std::fabs(product.stock_quantity) <= 0.0001;
        });
        return jsonOf(products);
    }
    case CaxtorRecordKind::StockEntries:
        return jsonOf(readStockEntries(path));
    case CaxtorRecordKind::StockAdjustments:
        return jsonOf(readStockAdjustments(path));
    case CaxtorRecordKind::Sales:
        return jsonOf(readSales(path));
    case CaxtorRecordKind::Photos:
        return jsonOf(readPhotos(path));
    }
    // Reached only by a kind without a case above. The empty list then fails the size check in
    // slicesAreTheListInOrder instead of passing as a match.
    return {};
}

// Drives the tests that go through the kinds. A new kind must be added here and in listOf to be
// covered. The names are plain C strings because they serve as row tags and as failure messages.
const std::vector<std::pair<const char *, CaxtorRecordKind>> allKinds{
    {"participants", CaxtorRecordKind::Participants},
    {"products", CaxtorRecordKind::Products},
    {"opening stock", CaxtorRecordKind::OpeningStock},
    {"initial stock", CaxtorRecordKind::InitialStock},
    {"stock entries", CaxtorRecordKind::StockEntries},
    {"stock adjustments", CaxtorRecordKind::StockAdjustments},
    {"sales", CaxtorRecordKind::Sales},
    {"photos", CaxtorRecordKind::Photos},
};

// legacy_id -> opening_quantity of an opening-stock read, checking that the key comes last.
std::map<QString, double> openingsOf(const StreamRead &read) {
    std::map<QString, double> openings;
    for (const CaxtorSlice &slice : read.slices) {
        for (const Json &object : Json::parse(slice.json)) {
            // The empty check comes first because std::prev on the end of an empty object is
            // invalid. The helper throws because QVERIFY and QCOMPARE return without a value,
            // which a function returning a map cannot do.
            if (object.empty() || std::prev(object.end()).key() != "opening_quantity")
                throw std::runtime_error("opening_quantity is not the last key");
            // The map drops order, and a repeated id would overwrite the earlier one. Where
            // repeats matter, the stream's total has to be compared as well.
            openings[QString::fromStdString(object["legacy_id"].get<std::string>())] =
                object["opening_quantity"].get<double>();
        }
    }
    return openings;
}

} // namespace

class CaxtorImportReadingTest : public QObject {
    Q_OBJECT

    // The reading's copies go here, so that a test sees them come and go.
    QTemporaryDir m_temp;
    QStringList copyFolders() const {
        return QDir(m_temp.path()).entryList({"zelto_caxtor_*"}, QDir::Dirs | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase() {
        test_support::setTempPath(QFile::encodeName(m_temp.path()));
        QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    }
    void cleanup() {
        waitForBackgroundReleases();
        QVERIFY2(copyFolders().isEmpty(), qPrintable(copyFolders().join(u' ')));
    }

    // Two slice sizes place the slice borders at different records. The seven mixed products split
    // into 2, 2, 2, 1 and into 3, 3, 1, so a record lost or repeated at a border shows up.
    void slicesAreTheListInOrder_data() {
        QTest::addColumn<CaxtorRecordKind>("kind");
        QTest::addColumn<int>("sliceSize");
        for (const auto &[name, kind] : allKinds) {
            QTest::addRow("%s by 2", name) << kind << 2;
            QTest::addRow("%s by 3", name) << kind << 3;
        }
    }

    void slicesAreTheListInOrder() {
        QFETCH(CaxtorRecordKind, kind);
        QFETCH(int, sliceSize);
        CaxtorFixture db;
        addMixedRecords(db);
        const std::vector<Json> expected = listOf(db.path(), kind);
        // Guards the test itself: with three or more records, slices of 2 cannot fit everything
        // into one, and an empty list cannot match an empty stream.
        QVERIFY(expected.size() >= 3);

        const StreamRead read = readStream(db.path(), kind, sliceSize);
        QCOMPARE(read.total, static_cast<std::int64_t>(expected.size()));
        std::vector<Json> streamed;
        for (std::size_t i = 0; i < read.slices.size(); ++i) {
            const Json slice = Json::parse(read.slices[i].json);
            // The record count travels beside the JSON text, so it is checked against the real
            // length of the array.
            QCOMPARE(static_cast<int>(slice.size()), read.slices[i].records);
            const bool last = i + 1 == read.slices.size();
            // Only the last slice may be short. A short one in the middle would still join into
            // the right list, so the comparison below would not notice it.
            QVERIFY(last ? slice.size() <= std::size_t(sliceSize)
                         : slice.size() == std::size_t(sliceSize));
            for (const Json &object : slice)
                streamed.push_back(object);
        }
        // Must come before the loop: QCOMPARE leaves the test on a mismatch, which keeps
        // streamed[i] within range.
        QCOMPARE(streamed.size(), expected.size());
        // Comparing the dumped text is stricter than comparing values, since it also sees the
        // order of the keys and the difference between 9 and 9.0. It also makes a failure show the
        // record.
        for (std::size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(QString::fromStdString(streamed[i].dump()),
                     QString::fromStdString(expected[i].dump()));
    }

    // Texts given back after sending are written into again, once the reading has gone past
    // its first batches (photos of about a megabyte each): every slice still comes out as the
    // frame around exactly its own records.
    void slicesWrittenIntoGivenBackTexts() {
        CaxtorFixture db;
        addMixedRecords(db);
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
                "INSERT INTO prod_foto SELECT 100 + i, i % 7 + 1, randomblob(700000 + i), 0, NULL "
                "FROM n");
        const StreamRead plain = readStream(db.path(), CaxtorRecordKind::Photos, 1);
        QVERIFY(plain.slices.size() >= 9);

        const auto reading = awaitTask(CaxtorImportReading::open(db.path()));
        const auto stream = awaitTask(
            reading->stream(CaxtorRecordKind::Photos, 1, {"{\"batch_id\":7,\"photos\":", "}"}));
        std::size_t index = 0;
        while (std::optional<CaxtorSlice> slice = awaitTask(stream->next())) {
            QVERIFY(index < plain.slices.size());
            QCOMPARE(slice->records, plain.slices[index].records);
            QVERIFY(slice->json == "{\"batch_id\":7,\"photos\":" + plain.slices[index].json + "}");
            stream->giveBack(std::move(slice->json));
            ++index;
        }
        QCOMPARE(index, plain.slices.size());
    }

    // One reading serves all the kinds in turn and then the catalogs, so this also checks that a
    // stream which ends at once leaves the reading usable.
    void emptyDatabaseHasNoSlices() {
        CaxtorFixture db;
        const auto reading = awaitTask(CaxtorImportReading::open(db.path()));
        for (const auto &[name, kind] : allKinds) {
            const StreamRead read = readStream(*reading, kind, 5);
            QVERIFY2(read.total == 0 && read.slices.empty(), name);
        }
        const CaxtorCatalogs catalogs = awaitTask(reading->catalogs());
        QVERIFY(catalogs.categories.empty() && catalogs.subcategories.empty());
    }

    // Expected values are worked out by hand here, independently of openingStockFromLists. The
    // rows mix in awkward input: decimal commas in text, and NULL cancelled flags on sale 3 and
    // its item, which count as not cancelled.
    void openingStock() {
        CaxtorFixture db;
        db.exec(R"sql(
            INSERT INTO produto (id_produto, descricao, qtd_estoque) VALUES
                (1, 'a', 10), (2, 'b', 3), (3, 'c', 3.14159), (4, 'd', 2.5), (5, 'e', '2,5'),
                (6, 'f', 0), (7, 'g', 0), (8, 'h', 0.00005);
            INSERT INTO entrada (id_entrada, data_hora) VALUES (1, '2024-01-01'), (2, '2024-01-02');
            INSERT INTO entrada (id_entrada, data_hora, data_hora_deletado)
                VALUES (3, '2024-01-03', '2024-01-04');
            INSERT INTO entrada_item (id_entrada_item, id_entrada, id_produto, quantidade) VALUES
                (1, 1, 1, 4), (2, 2, 2, 3), (3, 1, 5, '1,5'), (4, 2, 7, 5), (5, 3, 1, 100);
            INSERT INTO prod_ajuste_estoque (id_prod_ajuste_estoque, id_produto, qtd_ajuste)
                VALUES (1, 1, -1);
            INSERT INTO prod_ajuste_estoque (id_prod_ajuste_estoque, id_produto, id_entrada,
                                             qtd_ajuste) VALUES (2, 1, 1, 50);
            INSERT INTO venda (id_venda, data_hora_finalizada, cancelada_pelo_usuario) VALUES
                (1, '2024-02-01', 0), (2, '2024-02-02', 1), (3, '2024-02-03', NULL);
            INSERT INTO venda (id_venda, data_hora_finalizada) VALUES (4, NULL);
            INSERT INTO venda_item (id_venda_item, id_venda, id_produto, qtd, cancelado) VALUES
                (1, 1, 1, 1.5, 0), (2, 3, 1, 0.5, NULL), (3, 2, 1, 5, 0), (4, 1, 1, 3, 1),
                (5, 4, 1, 7, 0), (6, 1, 6, 2, 0);
        )sql");
        const StreamRead read = readStream(db.path(), CaxtorRecordKind::OpeningStock, 2);
        // 1: stock 10, entries 4, adjustment -1, sales 1.5 + 0.5 (the cancelled sale and item,
        // the open sale, the deleted entry and the entry's adjustment do not count): 9.
        // 2: stock 3, entered 3: left out. 5: '2,5' - '1,5'. 6: sold 2 from 0. 7: entered 5
        // into 0. 8: below the threshold.
        const std::map<QString, double> expected{{"1", 9.0}, {"3", 3.1416}, {"4", 2.5},
                                                 {"5", 1.0}, {"6", 2.0},    {"7", -5.0}};
        // The map compares doubles exactly, without tolerance, so this holds only if the stream
        // rounds to four decimals.
        QCOMPARE(openingsOf(read), expected);
        // The total must count the products left after the threshold: eight inserted, less 2 and
        // 8, gives six.
        QCOMPARE(read.total, std::int64_t(6));
        // Looks at the raw text because parsing would hide it: the opening follows the last
        // product key, and a whole number is written 9.0, not 9.
        QVERIFY(read.slices.front().json.find(R"("notes":"","opening_quantity":9.0})") !=
                std::string::npos);
    }

    // Children belong to the parent whose id has the same text form. In tables declared
    // without column types SQLite compares 7 and '7' as different values, and 8 and 8.0 as
    // equal ones.
    void childrenFindTheirParentByTextForm() {
        CaxtorFixture db;
        // The tables are recreated without column types so that SQLite stores the values as given.
        // An INTEGER column would turn '7' into 7 and 8.0 into 8 on insert, and the cases below
        // would disappear.
        db.exec(R"sql(
            DROP TABLE venda; DROP TABLE venda_item; DROP TABLE venda_forma_pagamento;
            DROP TABLE entrada; DROP TABLE entrada_item;
            CREATE TABLE venda (id_venda, codigo_venda, data_hora_finalizada, data_hora_criado,
                data_hora_deletado, id_cliente, cnpj_cliente, cpf_cliente, nome_cliente,
                cancelada_pelo_usuario, valor_total_bruto_itens,
                valor_total_desconto_reais_itens, desconto_reais, valor_total_acrescimos,
                valor_total_taxas_servico, delivery_taxa_valor, valor_total, observacao,
                id_nota_fiscal);
            CREATE TABLE venda_item (id_venda_item, id_venda, id_produto, descricao, unidade, qtd,
                valor_unitario, desconto_reais, desconto_reais_operacao, valor_total_liquido,
                preco_custo_unitario, outros_custos_unitario, cancelado, observacao,
                data_hora_criado, data_hora_deletado);
            CREATE TABLE venda_forma_pagamento (id_venda_forma_pagamento, id_venda,
                forma_pagamento, valor, valor_recebimento, vencimento, bandeira_cartao,
                pagamento_cancelado_pelo_usuario, data_hora_criado, data_hora_deletado);
            CREATE TABLE entrada (id_entrada, id_fornecedor, id_nota_fiscal_compra, data_hora,
                data_hora_criado, tipo_entrada, data_hora_deletado);
            CREATE TABLE entrada_item (id_entrada_item, id_entrada, id_produto, quantidade,
                preco_custo, preco_custo_total, numero_item_nota_fiscal, data_hora_deletado);

            INSERT INTO produto (id_produto, descricao, qtd_estoque) VALUES (1, 'a', 10),
                (2, 'b', 10);
            INSERT INTO venda (id_venda, codigo_venda, data_hora_finalizada)
                VALUES ('7', 'A', '2024-01-01'), (8, 'B', '2024-01-02'), (' 9', 'C', '2024-01-03');
            INSERT INTO venda_item (id_venda_item, id_venda, id_produto, qtd, data_hora_criado)
                VALUES (1, '7', 1, 1, '2024-01-01'), (2, 7, 1, 2, '2024-01-02'),
                       (3, 8.0, 2, 4, NULL), (4, ' 8 ', 2, 8, NULL), (5, 9, 1, 16, NULL);
            INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda, forma_pagamento)
                VALUES (1, 7, 1), (2, '8', 2), (3, 9.0, 3);
            INSERT INTO entrada (id_entrada, data_hora) VALUES ('5', '2024-01-01'),
                (6, '2024-01-02');
            INSERT INTO entrada_item (id_entrada_item, id_entrada, id_produto, quantidade)
                VALUES (1, 5, 1, 3), (2, ' 5', 2, 5), (3, 6.0, 1, 7);
        )sql");

        // Each sale is flattened to "sale:items/payments", so one comparison shows which children
        // were attached and in what order. Items 3 and payment 3 carry 8.0 and 9.0 and must appear
        // nowhere, while ' 8 ' and ' 9' match once the spaces are ignored.
        QStringList children;
        for (const CaxtorSale &sale : CaxtorReader::readSales(db.path())) {
            QStringList items, payments;
            for (const CaxtorSaleItem &item : sale.items)
                items << QString::fromStdString(item.legacy_id);
            for (const CaxtorSalePayment &payment : sale.payments)
                payments << QString::fromStdString(payment.legacy_id);
            children << QString::fromStdString(sale.legacy_id) + ":" + items.join(",") + "/" +
                            payments.join(",");
        }
        // 8.0 reads "8.0"; within a sale the integer 7 sorts before the text '7'.
        QCOMPARE(children, QStringList({"7:2,1/1", "8:4/2", "9:5/"}));
        const std::vector<CaxtorStockEntry> entries = CaxtorReader::readStockEntries(db.path());
        QCOMPARE(entries.size(), std::size_t(1)); // 6.0 is no item of entry 6
        QCOMPARE(entries[0].items.size(), std::size_t(2));
        // This item was stored with the parent id ' 5', so the id it reports must be the trimmed
        // form that matches its entry.
        QCOMPARE(entries[0].items[1].entry_legacy_id, std::string("5"));

        // The import's streams give the same lists, totals and opening stock.
        for (const auto kind : {CaxtorRecordKind::Sales, CaxtorRecordKind::StockEntries}) {
            const std::vector<Json> expected = listOf(db.path(), kind);
            const StreamRead read = readStream(db.path(), kind, 2);
            QCOMPARE(read.total, std::int64_t(expected.size()));
            std::vector<Json> streamed;
            for (const CaxtorSlice &slice : read.slices)
                for (const Json &object : Json::parse(slice.json))
                    streamed.push_back(object);
            QVERIFY(streamed == expected);
        }
        // 1: 10 - (3 entered - 1 - 2 - 16 sold); 2: 10 - (5 entered - 8 sold).
        const std::map<QString, double> openings{{"1", 26.0}, {"2", 13.0}};
        // Children without a parent must not move stock. If the 7 entered under 6.0 counted,
        // product 1 would open at 19, and if the 4 sold under 8.0 counted, product 2 would open at
        // 17.
        QCOMPARE(openingsOf(readStream(db.path(), CaxtorRecordKind::OpeningStock, 5)), openings);
    }

    // Covers both sides of the limit: exactly 0.0001 is left out and 0.00011 is kept. NULL counts
    // as no stock, -2 is kept, and '0,5' is read as a half.
    void initialStockThreshold() {
        CaxtorFixture db;
        db.exec("INSERT INTO produto (id_produto, descricao, qtd_estoque) VALUES "
                "(1, 'a', 0.00005), (2, 'b', -2), (3, 'c', 0.0001), (4, 'd', 0.00011), "
                "(5, 'e', NULL), (6, 'f', '0,5')");
        // A slice size of 10 is larger than the table, so the kept products arrive in a single
        // slice and the check below can read just the first.
        const StreamRead read = readStream(db.path(), CaxtorRecordKind::InitialStock, 10);
        QCOMPARE(read.total, std::int64_t(3));
        QStringList ids;
        for (const Json &object : Json::parse(read.slices.at(0).json))
            ids << QString::fromStdString(object["legacy_id"].get<std::string>());
        QCOMPARE(ids, QStringList({"2", "4", "6"}));
    }

    void fileStaysByteIdenticalAfterAFullRun_data() {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("write-ahead log") << "wal";
    }

    void fileStaysByteIdenticalAfterAFullRun() {
        QFETCH(QString, journal);
        CaxtorFixture db;
        addMixedRecords(db);
        db.exec("PRAGMA journal_mode = " + journal);
        const QByteArray before = digestOf(db.path());
        {
            // The inner block drops the reading before the second digest, so anything that closing
            // the database writes to the file is caught too.
            const auto reading = awaitTask(CaxtorImportReading::open(db.path()));
            // Both groups are expected, including 'bebidas', which has a date in its last column.
            QCOMPARE(awaitTask(reading->catalogs()).categories.size(), std::size_t(2));
            // Requires slices from every kind, since an unchanged file proves little if nothing
            // was read.
            for (const auto &[name, kind] : allKinds)
                QVERIFY2(!readStream(*reading, kind, 2).slices.empty(), name);
        }
        QCOMPARE(digestOf(db.path()), before);
    }

    // Every stage sees the file as it was when the reading opened, and another program can
    // save meanwhile: a file in the rollback journal is copied, one in write-ahead-log mode
    // is read as it is. Without a copy the file is held until the reading ends, as the
    // notice says.
    void everyStageSeesTheFileAsItWasAtOpen_data() {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<qint64>("freeBytes"); // -2: the file system's figure
        QTest::addColumn<bool>("unwritableFolder");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("notice");
        const QString full = "Sem espaco livre para uma copia temporaria da base; a importacao "
                             "le o arquivo diretamente.";
        QTest::newRow("rollback journal") << "delete" << qint64(-2) << false << true << "";
        QTest::newRow("free space unknown") << "delete" << qint64(-1) << false << true << "";
        QTest::newRow("write-ahead log") << "wal" << qint64(-2) << false << false << "";
        QTest::newRow("no room for the copy") << "delete" << qint64(0) << false << false << full;
        QTest::newRow("write-ahead log needs no room")
            << "wal" << qint64(0) << false << false << "";
#ifdef Q_OS_LINUX
        // A folder where nothing can be made, whose free space is not known.
        QTest::newRow("copy cannot be made")
            << "delete" << qint64(-1) << true << false
            << "Nao foi possivel copiar a base para uma pasta temporaria (%1); a importacao le o "
               "arquivo diretamente.";
#endif
    }
    void everyStageSeesTheFileAsItWasAtOpen() {
        QFETCH(QString, journal);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, unwritableFolder);
        QFETCH(bool, copied);
        QFETCH(QString, notice);
        CaxtorFixture db;
        db.exec("PRAGMA journal_mode = " + journal +
                "; INSERT INTO produto (id_produto, descricao) VALUES (1, 'Antes')");
        const QByteArray before = digestOf(db.path());
        CaxtorReadingOptions options;
        if (freeBytes != -2)
            options.freeBytes = [freeBytes](const QString &) { return freeBytes; };
        if (unwritableFolder)
            test_support::setTempPath("/proc");
        auto reading = awaitTask(CaxtorImportReading::open(db.path(), options));
        test_support::setTempPath(QFile::encodeName(m_temp.path()));

        QCOMPARE(reading->readsCopy(), copied);
        QCOMPARE(copyFolders().size(), copied ? 1 : 0);
        QVERIFY(digestOf(db.path()) == before);
        if (unwritableFolder) {
            // With the file system's reason between the parentheses.
            const QString head = notice.section("%1", 0, 0), tail = notice.section("%1", 1);
            QVERIFY2(reading->notice().startsWith(head) && reading->notice().endsWith(tail) &&
                         reading->notice().size() > head.size() + tail.size(),
                     qPrintable(reading->notice()));
        } else {
            QCOMPARE(reading->notice(), notice);
        }

        // A program that saves without waiting, as one that does not expect a reader to hold
        // the file would.
        bool saved = true;
        try {
            SQLite::Database writer(db.path().toUtf8().constData(), SQLite::OPEN_READWRITE);
            writer.exec("INSERT INTO produto (id_produto, descricao) VALUES (2, 'Depois')");
        } catch (const SQLite::Exception &error) {
            saved = false;
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("database is locked"));
        }
        // Only the file itself in the rollback journal is held.
        QCOMPARE(saved, copied || journal == "wal");

        const StreamRead read = readStream(*reading, CaxtorRecordKind::Products, 10);
        QCOMPARE(read.total, std::int64_t(1));
        QCOMPARE(read.slices.size(), std::size_t(1));
        QCOMPARE(read.slices[0].records, 1);
        reading.reset();
        waitForBackgroundReleases();
        QVERIFY(copyFolders().isEmpty());
        QCOMPARE(CaxtorReader::readProducts(db.path()).size(), std::size_t(saved ? 2 : 1));
    }

    // The bad value sits in the third product and slices hold two, so asking for the stream and
    // taking its first slice must succeed even if the next one is already being read. The error
    // belongs to the second call.
    void failureComesWithTheSliceThatHitIt() {
        CaxtorFixture db;
        db.exec("INSERT INTO produto (id_produto, descricao, "
                "codigo_produto_balanca_etiquetadora_habilitado) "
                "VALUES (1, 'a', 0), (2, 'b', 0), (3, 'c', 'sim')");
        const auto reading = awaitTask(CaxtorImportReading::open(db.path()));
        const auto stream = awaitTask(reading->stream(CaxtorRecordKind::Products, 2));
        QCOMPARE(awaitTask(stream->next())->records, 2);
        try {
            awaitTask(stream->next());
            // Reached only if next() did not throw. QFAIL records the failure and returns, so the
            // handler below is not involved.
            QFAIL("the slice was read");
        } catch (const Failure &failure) {
            // Only the start of the message is fixed: the kind of error and the column. What
            // follows may change without breaking the test.
            QVERIFY2(
                failure.displayText().startsWith("Exception: Valor nao numerico na coluna "
                                                 "codigo_produto_balanca_etiquetadora_habilitado"),
                qPrintable(failure.displayText()));
        }
    }

    // Photos that together would pass the body limit go out in smaller slices, each under it,
    // and none is lost; a photo that no body can hold stops the stage, naming it.
    void photoSlicesStayUnderTheBodyLimit() {
        CaxtorFixture db;
        addMixedRecords(db);
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                "INSERT INTO prod_foto SELECT 100 + i, i % 7 + 1, randomblob(30000), 0, NULL "
                "FROM n");
        const StreamRead whole = readStream(db.path(), CaxtorRecordKind::Photos, 30);
        QCOMPARE(whole.slices.size(), std::size_t(1));

        const std::string before = "{\"batch_id\":7,\"photos\":", after = "}";
        CaxtorReadingOptions options;
        options.maxBodyBytes = 100'000; // two photos of 40 KB as Base64, not three
        const auto reading = awaitTask(CaxtorImportReading::open(db.path(), options));
        const auto stream =
            awaitTask(reading->stream(CaxtorRecordKind::Photos, 30, {before, after}));
        Json photos = Json::array();
        std::vector<int> records;
        while (std::optional<CaxtorSlice> slice = awaitTask(stream->next())) {
            QVERIFY(slice->json.size() <= options.maxBodyBytes);
            records.push_back(slice->records);
            const Json body = Json::parse(slice->json);
            for (const Json &photo : body.at("photos"))
                photos.push_back(photo);
        }
        QVERIFY(records.size() >= 3); // at most two large photos a slice
        QVERIFY(photos == Json::parse(whole.slices.front().json));

        // 30 KB photos: read, and too large once in Base64; then larger than a body as bytes,
        // refused without being read.
        for (const std::size_t limit : {30'000, 20'000}) {
            options.maxBodyBytes = limit;
            const auto tooSmall = awaitTask(CaxtorImportReading::open(db.path(), options));
            const auto failing =
                awaitTask(tooSmall->stream(CaxtorRecordKind::Photos, 30, {before, after}));
            const QString failure = failureReadingToTheEnd(*failing);
            QVERIFY2(failure.contains(" passa sozinha do limite de "), qPrintable(failure));
        }
    }

    // A text no body can carry (a product's name of a gigabyte) is never read into memory:
    // the list stops at it with a text of the body limit's family.
    void aValueLargerThanABodyIsNotRead() {
        CaxtorFixture db;
        addMixedRecords(db);
        db.exec("UPDATE produto SET descricao = 'Produto longo ' || hex(zeroblob(1000000)) "
                "WHERE id_produto = 3");
        CaxtorReadingOptions options;
        options.maxBodyBytes = 1'000'000;
        const auto reading = awaitTask(CaxtorImportReading::open(db.path(), options));
        QString failure;
        try { // the products' order, read as the list opens, meets it first
            const auto stream = awaitTask(reading->stream(CaxtorRecordKind::Products, 30));
            failure = failureReadingToTheEnd(*stream);
        } catch (const Failure &opening) {
            failure = opening.displayText();
        }
        QCOMPARE(failure, QStringLiteral("Exception: Um valor da base CAXTOR passa sozinho do "
                                         "limite de 1 MB por requisicao; nada maior que isso "
                                         "pode ser enviado ao retaguarda."));
    }

    // A photo larger than a whole body is refused from its size alone: its bytes never come
    // into memory (SQLite's own count of what it holds stays far below them).
    void aPhotoLargerThanABodyIsNotRead() {
        CaxtorFixture db;
        addMixedRecords(db);
        db.exec("INSERT INTO prod_foto VALUES (900, 1, zeroblob(24000000), 1, NULL)");
        CaxtorReadingOptions options;
        options.maxBodyBytes = 1'000'000;
        const auto reading = awaitTask(CaxtorImportReading::open(db.path(), options));
        const auto stream = awaitTask(reading->stream(CaxtorRecordKind::Photos, 30));
        if (sqlite3_memory_used() == 0)
            QSKIP("this SQLite keeps no count of its memory");
        sqlite3_memory_highwater(1);
        const QString failure = failureReadingToTheEnd(*stream);
        QVERIFY2(failure.contains("A foto 900 do produto 1 passa sozinha"), qPrintable(failure));
        QVERIFY2(sqlite3_memory_highwater(0) < 8'000'000,
                 qPrintable(QString::number(sqlite3_memory_highwater(0))));
    }

    // The copy is closed and removed on the worker, and letting go of the reading does not
    // wait for it: here the removal waits for the test, which goes on meanwhile.
    void droppingTheReadingDoesNotWaitForTheDisk() {
        CaxtorFixture db;
        addMixedRecords(db);
        QSemaphore removing, mayRemove;
        bool removedWhenAllowed = false;
        CaxtorReadingOptions options;
        options.beforeRemovingCopy = [&] {
            removing.release();
            // Timed out only when the test's thread was kept waiting for this very removal.
            removedWhenAllowed = mayRemove.tryAcquire(1, 10000);
        };
        auto reading = awaitTask(CaxtorImportReading::open(db.path(), options));
        QVERIFY(reading->readsCopy());
        QVERIFY(!readStream(*reading, CaxtorRecordKind::Sales, 2).slices.empty());
        reading.reset();
        QVERIFY(removing.tryAcquire(1, 10000));
        QCOMPARE(copyFolders().size(), 1); // still there: its removal waits
        mayRemove.release();
        waitForBackgroundReleases();
        QVERIFY(removedWhenAllowed);
        QVERIFY(copyFolders().isEmpty());
    }

    // The copy is the file byte for byte, and its SHA-256 is the file's, while another
    // connection holds the write lock of a transaction it has not committed: that program saves
    // once the copy is made. The large case has its lock page (at 1 GB) and bytes after it.
    void copyIsTheFileAsItIs_data() {
        QTest::addColumn<bool>("pastLockPage");
        QTest::newRow("small") << false;
        QTest::newRow("over 1 GB, sparse") << true;
    }
    void copyIsTheFileAsItIs() {
        QFETCH(bool, pastLockPage);
        CaxtorFixture db;
        addMixedRecords(db);
        if (pastLockPage) {
            // Bytes past the database's own pages, which SQLite leaves alone.
            QFile file(db.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(0x40000000 + 100));
            QVERIFY(file.write("lock page") > 0);
            QVERIFY(file.seek(0x40000000 + (3 << 20)));
            QVERIFY(file.write(QByteArray(70000, 'x')) > 0);
        }
        const QString expected = databaseHashOf(db.path());

        SQLite::Database writer(db.path().toUtf8().constData(), SQLite::OPEN_READWRITE);
        writer.exec("BEGIN IMMEDIATE; DELETE FROM venda_item; "
                    "INSERT INTO produto (id_produto, descricao) VALUES (99, 'Depois')");
        auto reading = awaitTask(CaxtorImportReading::open(db.path()));
        QVERIFY(reading->readsCopy());
        QCOMPARE(awaitTask(reading->sourceHash()), expected);
        writer.exec("COMMIT"); // the file is free while the copy is read
        QCOMPARE(databaseHashOf(db.path()) == expected, false);

        const StreamRead products = readStream(*reading, CaxtorRecordKind::Products, 100);
        QCOMPARE(products.total, std::int64_t(7));
        QVERIFY(!readStream(*reading, CaxtorRecordKind::Sales, 100).slices.empty());
    }

    void droppingTheReadingReleasesTheFile() {
        CaxtorFixture db;
        addMixedRecords(db);
        {
            const auto reading = awaitTask(CaxtorImportReading::open(db.path()));
            const auto stream = awaitTask(reading->stream(CaxtorRecordKind::Sales, 2));
            QVERIFY(awaitTask(stream->next()));
            // Dropped with the next slice being read ahead.
        }
        waitForBackgroundReleases();
        // An open statement, transaction or connection would still hold a read lock.
        db.exec("BEGIN EXCLUSIVE; DELETE FROM venda_item; COMMIT;");
    }

    // The digest reads the copy behind the copying and may still be at it when make() returns:
    // a copy let go then waits for it before it goes, and one kept gives the file's digest.
    void aCopyGoesOnlyAfterItsDigest() {
        CaxtorFixture db;
        addMixedRecords(db);
        {
            QFile file(db.path()); // 64 MB more of bytes to read, as a hole
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() + (64 << 20)));
        }
        const QString expected = databaseHashOf(db.path());
        QString folder;
        for (const bool keep : {false, true}) {
            std::unique_ptr<DatabaseCopy> copy = DatabaseCopy::make(db.path());
            folder = QFileInfo(copy->path()).absolutePath();
            if (keep)
                QCOMPARE(copy->sha256(), expected);
            copy.reset();
            QVERIFY(!QFileInfo::exists(folder));
        }
    }
};

// Supplies a main function with a QCoreApplication and no GUI. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, and its generated code needs to see
// that definition.
QTEST_GUILESS_MAIN(CaxtorImportReadingTest)
#include "CaxtorImportReadingTest.moc"
