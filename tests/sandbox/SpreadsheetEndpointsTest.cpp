/*
 * Sends spreadsheet bodies to a server running inside the test process and checks the validate,
 * import and rollback answers, the batch registry and the company cleanup and finalization.
 * Requests go through post() with Bearer headers; effects are read from the JSON answers and, for
 * rows and batches, also straight from the server's store. Qt Test calls init() and cleanup()
 * around each data row, so no case sees another's storage. Within a case the order of calls
 * matters, since later steps build on batches and categories left by earlier ones.
 */
#include "Envelope.h"
#include "SandboxServer.h"
#include "SpreadsheetStore.h"
#include "support/InProcessSandbox.h"

#include <QTest>

#include <memory>

using sandbox::Json;

namespace {

using Answer = test_support::StandInAnswer;
using test_support::StandInHeaders;

Json productsBody(Json rows) {
    return Json{{"company_document", "12.345.678/0001-90"},
                {"type", "products"},
                {"rows", std::move(rows)},
                {"options", {{"create_missing_categories", true}, {"create_generic_tax", true}}}};
}

// The values are texts, price included, because a row holding a JSON number is refused. With ncm
// filled in, the row brings no generic tax warning, just those for its category and subcategory.
const Json sampleProduct{{"codigo", "1001"},           {"descricao", "PRODUTO EXEMPLO"},
                         {"preco_venda", "19,90"},     {"categoria", "GERAL"},
                         {"subcategoria", "DIVERSOS"}, {"ncm", "00000000"}};

// Compared as text: QCOMPARE cannot take JSON values.
QString text(const Json &value) {
    // dump() keeps the JSON type visible: the text false comes out in quotes, the boolean without.
    // Both sides of a string comparison must therefore go through this helper.
    return QString::fromStdString(value.dump());
}

QStringList texts(const Json &list) {
    QStringList result;
    for (const Json &item : list)
        result << QString::fromStdString(item.get<std::string>());
    return result;
}

} // namespace

class SpreadsheetEndpointsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::InProcessSandbox> m_standIn;

    SandboxServer &server() { return m_standIn->server(); }
    // name: a spreadsheet endpoint, or a whole path.
    Answer post(const std::string &name, const Json &body) {
        // name must not be empty, since front() would be undefined. The name validate is appended
        // to the spreadsheet path, while a name starting with a slash is sent as it stands.
        const std::string path =
            name.front() == '/' ? name : "/api/base-import/spreadsheet/" + name;
        return m_standIn->post(path, body, StandInHeaders::Bearer);
    }

private Q_SLOTS:
    // A new stand-in with empty storage for every case.
    void init() {
        m_standIn = std::make_unique<test_support::InProcessSandbox>();
        QVERIFY(!m_standIn->token().empty());
    }
    void cleanup() { m_standIn.reset(); }

    void verdicts_data() {
        QTest::addColumn<QString>("type");
        // Rows travel as JSON text and are parsed again in verdicts(), because a test column needs
        // a type known to Qt's meta-type system.
        QTest::addColumn<QString>("rows"); // JSON
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("template sample: new category and subcategory")
            << "products" << QString::fromStdString(Json::array({sampleProduct}).dump())
            << QStringList{}
            << QStringList{"Categoria GERAL nao existe e sera criada.",
                           "Subcategoria DIVERSOS (GERAL) nao existe e sera criada."};
        // Missing required columns are errors, a missing NCM a warning that gives the number of
        // products. The absent category brings no message.
        QTest::newRow("required columns missing, no NCM")
            << "products" << QString::fromStdString(Json::array({{{"codigo", "1"}}}).dump())
            << QStringList{"Coluna obrigatoria ausente: descricao.",
                           "Coluna obrigatoria ausente: preco_venda."}
            << QStringList{"1 produto(s) sem NCM usarao o perfil tributario generico."};
        // In record 1 the point groups thousands and the comma marks decimals, and a negative
        // stock passes. In record 2 the price 19.9 passes with a decimal point, but the cost abc
        // fails. In record 3 the text 1,2,3 is no number. Records are counted from 1.
        const Json numbers = Json::array({
            {{"descricao", "A"},
             {"preco_venda", "1.234,56"},
             {"estoque_atual", "-3"},
             {"ncm", "1"}},
            {{"descricao", "B"}, {"preco_venda", "19.9"}, {"preco_custo", "abc"}, {"ncm", "1"}},
            {{"descricao", ""}, {"preco_venda", "1,2,3"}, {"ncm", "1"}},
        });
        QTest::newRow("numbers with decimal comma or point")
            << "products" << QString::fromStdString(numbers.dump())
            << QStringList{"Registro 2: preco_custo nao e um numero: abc",
                           "Registro 3: descricao vazio.",
                           "Registro 3: preco_venda nao e um numero: 1,2,3"}
            << QStringList{};
        // Punctuation is not counted, so 111.444.777-35 has the 11 digits of a CPF. A blank name
        // counts as empty and 123 has three digits, hence two errors for record 2.
        const Json customers = Json::array({
            {{"nome_razao", "Cliente"}, {"documento", "111.444.777-35"}},
            {{"nome_razao", " "}, {"documento", "123"}},
        });
        QTest::newRow("customers") << "customers" << QString::fromStdString(customers.dump())
                                   << QStringList{"Registro 2: nome_razao vazio.",
                                                  "Registro 2: documento deve ter 11 (CPF) ou "
                                                  "14 (CNPJ) digitos."}
                                   << QStringList{};
        // An empty list has the right shape: it gets status 200 with an error in the verdict,
        // whereas an empty object in rows is refused with 422.
        QTest::newRow("no rows") << "customers"
                                 << "[]" << QStringList{"A planilha nao tem linhas."}
                                 << QStringList{};
    }
    void verdicts() {
        QFETCH(QString, type);
        QFETCH(QString, rows);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, warnings);
        Json body = productsBody(Json::parse(rows.toStdString()));
        body["type"] = type.toStdString();
        const Answer answer = post("validate", body);
        QCOMPARE(answer.status, 200);
        QCOMPARE(texts(answer.body["errors"]), errors);
        QCOMPARE(texts(answer.body["warnings"]), warnings);
        // The two flags are independent: the row without required columns and NCM has can_import
        // false and requires_acceptance true.
        QCOMPARE(text(answer.body["can_import"]), text(errors.isEmpty()));
        QCOMPARE(text(answer.body["requires_acceptance"]), text(!warnings.isEmpty()));
    }

    void refusesBodiesOfTheWrongShape_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<QString>("message");
        QTest::newRow("blank document") << "company_document"
                                        << "\" \""
                                        << "Informe o documento da empresa.";
        QTest::newRow("unknown type") << "type"
                                      << "\"services\""
                                      << "O campo type deve ser products ou customers.";
        QTest::newRow("number in a row") << "rows"
                                         << "[{\"codigo\": 1}]"
                                         << "O campo rows deve ser uma lista de objetos de textos.";
        QTest::newRow("rows not a list") << "rows"
                                         << "{}"
                                         << "O campo rows deve ser uma lista de objetos de textos.";
    }
    void refusesBodiesOfTheWrongShape() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Json body = productsBody(Json::array({sampleProduct}));
        body[key.toStdString()] = Json::parse(value.toStdString());
        // The body has no accepted key, yet import answers with the message about the shape, so
        // the shape is checked before acceptance.
        for (const char *endpoint : {"validate", "import"}) {
            const Answer answer = post(endpoint, body);
            QCOMPARE(answer.status, 422);
            QCOMPARE(text(answer.body["ok"]), QStringLiteral("false"));
            QCOMPARE(QString::fromStdString(answer.body.value("message", "")), message);
        }
    }

    // An import keeps its rows and creates its categories (known to the next validation); the
    // rollback removes both, once.
    void rollbackRemovesWhatTheImportCreated() {
        // Two equal rows are both stored, but they share one category and one subcategory, so
        // validation gives two warnings, not four.
        Json body = productsBody(Json::array({sampleProduct, sampleProduct}));
        body["accepted"] = false;
        Answer answer = post("import", body);
        QCOMPARE(answer.status, 422);
        QCOMPARE(text(answer.body["message"]), text("Aceite a criacao de categorias e o perfil "
                                                    "tributario generico antes de importar."));
        body["accepted"] = true;
        answer = post("import", body);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body.size(), std::size_t(2)); // ok and batch_id
        const std::int64_t batchId = answer.body["batch_id"].get<std::int64_t>();
        SandboxStore &store = server().store();
        QCOMPARE(sandbox::spreadsheetRows(store, batchId),
                 std::vector<std::string>(2, sampleProduct.dump()));
        QCOMPARE(sandbox::spreadsheetBatch(store, batchId)->type, std::string("products"));
        // The import has created GERAL and DIVERSOS, so the same body has nothing left to warn
        // about.
        QVERIFY(post("validate", body).body["warnings"].empty());

        // The confirmation is case-sensitive, and a refused rollback must leave both rows in
        // place.
        answer =
            post("rollback", Json{{"batch_id", batchId}, {"confirmation", "excluir planilha"}});
        QCOMPARE(answer.status, 422);
        QCOMPARE(sandbox::spreadsheetRows(store, batchId).size(), std::size_t(2));

        answer =
            post("rollback", Json{{"batch_id", batchId}, {"confirmation", "EXCLUIR PLANILHA"}});
        QCOMPARE(answer.status, 200);
        QCOMPARE(text(answer.body), QStringLiteral("{\"ok\":true}"));
        // The rows go but the batch record stays, marked as reverted; a second rollback then gets
        // 422, while an unknown batch gets 404.
        QVERIFY(sandbox::spreadsheetRows(store, batchId).empty());
        QVERIFY(sandbox::spreadsheetBatch(store, batchId)->reverted);
        QCOMPARE(post("validate", body).body["warnings"].size(), std::size_t(2));

        answer =
            post("rollback", Json{{"batch_id", batchId}, {"confirmation", "EXCLUIR PLANILHA"}});
        QCOMPARE(answer.status, 422);
        QCOMPARE(text(answer.body["message"]), text("Lote ja revertido."));
        answer =
            post("rollback", Json{{"batch_id", batchId + 1}, {"confirmation", "EXCLUIR PLANILHA"}});
        QCOMPARE(answer.status, 404);
    }

    // Every spreadsheet batch is in the shared registry: the batch list shows it, a company
    // cleanup counts and erases its products, and a finalized company takes no new import.
    void batchesAreRegistered() {
        Json body = productsBody(Json::array({sampleProduct, sampleProduct}));
        body["accepted"] = true;
        const std::int64_t first = post("import", body).body["batch_id"].get<std::int64_t>();
        // QCOMPARE leaves its function with a bare return, so it cannot stand in a lambda that
        // returns a value. On status 0 the lambda gives null instead, whose size 0 fails the first
        // size check.
        const auto listed = [&] {
            const Answer answer =
                m_standIn->get("/api/base-import/batches", StandInHeaders::Bearer);
            return answer.status != 0 ? answer.body["items"] : Json();
        };
        Json items = listed();
        QCOMPARE(items.size(), std::size_t(1));
        QCOMPARE(text(items[0]["source_type"]), text("planilha"));
        QCOMPARE(text(items[0]["id"]), text(first));
        QCOMPARE(text(items[0]["mode"]), text("products"));
        QCOMPARE(text(items[0]["status"]), text("completed"));

        post("rollback", Json{{"batch_id", first}, {"confirmation", "EXCLUIR PLANILHA"}});
        items = listed();
        QCOMPARE(text(items[0]["status"]), text("rolled_back"));

        const std::int64_t second = post("import", body).body["batch_id"].get<std::int64_t>();
        const std::int64_t companyId = listed()[0]["company_id"].get<std::int64_t>();
        const Json company{{"company_id", companyId}, {"company_document", "12.345.678/0001-90"}};
        Answer answer = post("/api/base-import/company-cleanup/preview", company);
        QCOMPARE(answer.status, 200);
        // The count is 2, not 4: the rolled-back first batch no longer counts, and the second has
        // brought two rows.
        QCOMPARE(text(answer.body["counts"]["products"]), text(2));
        Json run = company;
        // The run takes the confirmation text that the preview returned, so the preview has to
        // come first.
        run["confirmation"] = answer.body["confirmation"];
        QCOMPARE(post("/api/base-import/company-cleanup/run", run).status, 200);
        QVERIFY(sandbox::spreadsheetRows(server().store(), second).empty());
        QVERIFY(sandbox::spreadsheetBatch(server().store(), second)->reverted);

        Json finalize = company;
        finalize["confirmation"] =
            "FINALIZAR IMPLANTACAO " + std::to_string(companyId) + " 12.345.678/0001-90";
        answer = post("/api/base-import/company-finalize", finalize);
        QCOMPARE(answer.status, 200);
        answer = post("import", body);
        QCOMPARE(answer.status, 422);
        QCOMPARE(text(answer.body["message"]),
                 text("A implantacao desta empresa ja foi finalizada. Novas importacoes nao sao "
                      "permitidas."));
    }

    void importRefusesASheetWithErrors() {
        // The price x is the one error. The missing ncm is a warning and stays out of the count,
        // and accepted is true, so acceptance is not the reason for the refusal.
        Json body = productsBody(Json::array({{{"descricao", "A"}, {"preco_venda", "x"}}}));
        body["accepted"] = true;
        const Answer answer = post("import", body);
        QCOMPARE(answer.status, 422);
        QCOMPARE(text(answer.body["message"]),
                 text("A planilha tem 1 erro(s). Valide e corrija antes de importar."));
    }
};

// Runs under a QCoreApplication, without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SpreadsheetEndpointsTest)
#include "SpreadsheetEndpointsTest.moc"
