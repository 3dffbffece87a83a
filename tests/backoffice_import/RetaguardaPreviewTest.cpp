/*
 * Feeds JSON text through RetaguardaPreview::fromJson and compares the resulting fields, so it
 * pins which odd values are converted, which are skipped and which are refused. One full reading
 * mixes good and bad items, a second leaves nearly everything out, and a data table gives lists
 * and counts of the wrong kind. The display helpers for city, counts and table state are checked
 * on the same parsed values. The tests share no state, so they can run in any order.
 */
#include "backoffice_import/RetaguardaPreview.h"
#include "service/Failure.h"

#include <QTest>

namespace {

RetaguardaPreview read(const char *json) {
    return RetaguardaPreview::fromJson(Json::parse(json));
}

} // namespace

class RetaguardaPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEveryPart() {
        // Numbers and texts are mixed on purpose here: most assertions below depend on one value
        // having an unexpected JSON type.
        const RetaguardaPreview preview = read(R"({
            "source_dir": "/srv/up/9", "source_hash": 123,
            "main_company": {"legal_name": "Mercado Sul Ltda", "trade_name": null,
                             "document": "11222333000181", "city": "", "state": "PR"},
            "branches": [{"legacy_id": 2, "name": "Filial", "linked_to_main": "true"}, "x",
                         {"legacy_id": "3", "document": "999", "linked_to_main": true}],
            "counts": {"Produtos": "12", "Clientes": 12.5, "Vendas": 7, "Grupos": "abc"},
            "tables": {"mprod": {"label": "Mov. produtos", "found": true, "required": 1,
                                 "active_count": 10, "deleted_count": "2"},
                       "titulo": "nao e objeto",
                       "cademp": {"label": "Empresas", "required": true}},
            "warnings": ["Aviso", 3], "blockers": [],
            "can_import_registrations": true, "can_import_movements": 1,
            "company_candidates": [{"legacy_id": "1", "name": "Matriz", "document": "111",
                                    "emitente_found": true,
                                    "emitente": {"legal_name": "Matriz SA", "id": 5}},
                                   {"legacy_id": "2", "emitente": "none"}]})");

        QCOMPARE(preview.source_dir, QStringLiteral("/srv/up/9"));
        // The hash came as the number 123 and is kept as text.
        QCOMPARE(preview.source_hash, QStringLiteral("123"));
        QVERIFY(preview.main_company);
        QCOMPARE(preview.main_company->trade_name, QString());
        // An empty city drops the slash too, so the result is "PR" and not "/PR".
        QCOMPARE(retaguardaCityState(*preview.main_company), QStringLiteral("PR"));

        QCOMPARE(preview.branches.size(), 2); // the text item is skipped
        QCOMPARE(preview.branches[0].legacy_id, QStringLiteral("2"));
        QVERIFY(!preview.branches[0].linked_to_main); // only the boolean true counts
        QVERIFY(preview.branches[1].linked_to_main);

        // The text "12" is read as 12, while 12.5 is not whole and "abc" is no number. Both of
        // those keep their entry with 0 instead of being dropped.
        const QList<QPair<QString, std::int64_t>> counts{
            {"Produtos", 12}, {"Clientes", 0}, {"Vendas", 7}, {"Grupos", 0}};
        QCOMPARE(preview.counts, counts); // received order kept
        // "Mov. produtos" is absent from the counts, so the lookup goes on to "Vendas" and gives
        // 7.
        QCOMPARE(retaguardaCount(preview, {"Mov. produtos", "Vendas"}), 7);
        QCOMPARE(retaguardaCount(preview, {"Nada"}), 0);

        QCOMPARE(preview.tables.size(), 2); // "titulo" is no object
        QCOMPARE(preview.tables[0].table, QStringLiteral("mprod"));
        QCOMPARE(preview.tables[0].deleted_count, 2);
        QVERIFY(!preview.tables[0].required);
        QCOMPARE(retaguardaTableState(preview.tables[0]), QStringLiteral("10 ativos, 2 deletados"));
        // "cademp" carries no "found" key, which reads as false. Being required then selects the
        // stronger text.
        QCOMPARE(retaguardaTableState(preview.tables[1]),
                 QStringLiteral("obrigatorio nao encontrado"));
        QCOMPARE(retaguardaTableState(RetaguardaTableSummary{}), QStringLiteral("nao encontrado"));

        QCOMPARE(preview.warnings, QStringList({"Aviso", "3"}));
        QVERIFY(preview.blockers.isEmpty());
        QVERIFY(preview.can_import_registrations);
        QVERIFY(!preview.can_import_movements);

        QCOMPARE(preview.company_candidates.size(), 2);
        QVERIFY(preview.company_candidates[0].emitente_found);
        // dump() must give legal_name before id, so the object has to keep its received key order;
        // sorted keys would break this.
        QCOMPARE(preview.company_candidates[0].emitente.dump(),
                 std::string(R"({"legal_name":"Matriz SA","id":5})"));
        // An emitente that is a text becomes an empty object, not null.
        QVERIFY(preview.company_candidates[1].emitente == Json::object());
    }

    void absentPartsGiveDefaults() {
        // Unlike the kinds tested below, a main_company that is a text and a tables value that is
        // a list do not fail the reading; they count as absent.
        const RetaguardaPreview preview = read(R"({"main_company": "Mercado", "tables": []})");
        QVERIFY(!preview.main_company);
        QVERIFY(preview.branches.isEmpty());
        QVERIFY(preview.counts.isEmpty());
        QVERIFY(preview.tables.isEmpty());
        QVERIFY(preview.warnings.isEmpty());
        QVERIFY(!preview.can_import_registrations);
        QVERIFY(preview.company_candidates.isEmpty());
        QCOMPARE(retaguardaCityState(RetaguardaCompany{}), QString());
        // The values are filled by position, so reordering the fields of RetaguardaCompany changes
        // what this line tests.
        QCOMPARE(retaguardaCityState(RetaguardaCompany{"", "", "", "Curitiba", "PR"}),
                 QStringLiteral("Curitiba/PR"));
    }

    // A list that is not a list (or counts that are not an object) fails the whole reading.
    void wrongKindFailsTheReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("branches object") << QByteArray(R"({"branches": {"a": 1}})");
        QTest::newRow("warnings text") << QByteArray(R"({"warnings": "Aviso"})");
        QTest::newRow("blockers number") << QByteArray(R"({"blockers": 1})");
        QTest::newRow("candidates object") << QByteArray(R"({"company_candidates": {}})");
        QTest::newRow("counts list") << QByteArray(R"({"counts": [1, 2]})");
    }
    void wrongKindFailsTheReading() {
        QFETCH(QByteArray, json);
        try {
            read(json.constData());
            // Reached only when read() returned normally; a rejected reading jumps straight to the
            // catch.
            QFAIL("the reading should fail");
        } catch (const Failure &failure) {
            QVERIFY(failure.isProgramFailure());
            QVERIFY(failure.displayText().startsWith(
                QStringLiteral("Exception: Leitura da retaguarda invalida: ")));
        }
    }
};

QTEST_GUILESS_MAIN(RetaguardaPreviewTest)
#include "RetaguardaPreviewTest.moc"
