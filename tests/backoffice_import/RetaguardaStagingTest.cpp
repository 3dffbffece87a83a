#include "backoffice_import/RetaguardaStaging.h"
#include "RetaguardaTestSupport.h"
#include "support/AwaitTask.h"

#include <QTest>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

// Answer and ImportProfile are used as test data columns, which need a registered meta type. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedHttpServer::Answer)
Q_DECLARE_METATYPE(ImportProfile)

namespace {

// Carries neither progress nor batch_id, so a page answered with it makes the batch work out the
// next offset by itself. It is not enough for staging/start, which needs a batch number.
const QByteArray okAnswer = R"({"ok":true})";

// A JSON text without its blanks, keys in the written order.
std::string compact(const char *json) {
    // Parsing and dumping again lets expected bodies be written over several lines and still be
    // compared as exact text with a received body's dump(). Key order is part of that comparison.
    return Json::parse(json).dump();
}

// One table "produtos" of `records` records (active and deleted) in a reading of /srv/up/1.
QByteArray oneTableReading(const char *table, const char *label, int active, int deleted,
                           const char *counts = "{}") {
    // The first call fills %1 to %3 in one pass, so a percent sign inside a label or counts text
    // is not taken for a marker. The next two calls each fill the lowest marker left: %4 with the
    // active count, then %5 with the deleted count.
    return QStringLiteral(R"({"source_dir": "/srv/up/1", "source_hash": "abc", "counts": %1,
                              "tables": {"%2": {"label": "%3", "found": true, "required": true,
                                                "active_count": %4, "deleted_count": %5}}})")
        .arg(QLatin1String(counts), QLatin1String(table), QLatin1String(label))
        .arg(active)
        .arg(deleted)
        .toUtf8();
}

// A batch against a scripted service that answers each endpoint from its own queue.
struct StagingRun {
    // Must stay declared before the screen: members are built in this order, and the screen's
    // initializer asks the server for its origin.
    ScriptedHttpServer server;
    RetaguardaScreen screen{server.origin()};

    void answer(const char *endpoint, const Answer &answer) {
        server.enqueueFor(retaguardaPath + endpoint, answer);
    }
    void answer(const char *endpoint, const QByteArray &json) {
        answer(endpoint, Answer::json(200, json));
    }
    // Start (batch 7), reset, validate and complete succeed, unless `except` names one of them.
    void acceptSteps(const char *except = "") {
        for (const char *step :
             {"staging/start", "staging/reset", "staging/validate", "staging/complete"}) {
            if (qstrcmp(step, except) == 0)
                continue;
            answer(step, qstrcmp(step, "staging/start") == 0
                             ? QByteArray(R"({"ok":true,"batch_id":7})")
                             : okAnswer);
        }
    }
    void run(const QByteArray &readingJson) {
        awaitTask(screen.state->startImport(readingOf(readingJson.constData())));
    }
    QList<std::int64_t> offsetsTo(const char *endpoint) const {
        QList<std::int64_t> offsets;
        for (const Json &body : bodiesTo(server, endpoint))
            offsets << body["offset"].get<std::int64_t>();
        return offsets;
    }
    int requestsTo(const char *endpoint) const { return int(bodiesTo(server, endpoint).size()); }
    RecordingInteraction &interaction() { return screen.interaction; }
};

} // namespace

class RetaguardaStagingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void totals() {
        const auto reading = readingOf(R"({"counts":{"Mov. produtos":"1200","Vendas":3},
            "tables":{"a":{"found":true,"active_count":5,"deleted_count":2},
                      "b":{"found":false,"active_count":10}}})");
        // 5 + 2 + 10 = 17: the missing deleted_count adds 0, and table "b" counts although it was
        // not found.
        QCOMPARE(retaguardaStagingTotal(*reading), 17); // found or not
        QCOMPARE(retaguardaMovementProductTotal(*reading), 1200);
        // Registrations take a fixed 40000 and the 1200 product movements come on top. Without
        // movements the fixed part stands alone.
        QCOMPARE(retaguardaProcessingTotal(ImportProfile::withMovements, *reading), 41200);
        QCOMPARE(retaguardaProcessingTotal(ImportProfile::withoutMovements, *reading), 40000);

        const auto empty = readingOf(R"({"counts":{"Vendas":3}})");
        // With no tables the total is 1 instead of 0, and the movement total does the same when
        // neither of its labels is present. "Vendas" does not stand in for them.
        QCOMPARE(retaguardaStagingTotal(*empty), 1);
        QCOMPARE(retaguardaMovementProductTotal(*empty), 1);
        // The first label present wins, even over a larger second one.
        const auto both = readingOf(R"({"counts":{"Mov. produtos":9,"Movimentos de produto":4}})");
        // "Movimentos de produto" is looked up first, so its 4 wins although "Mov. produtos" comes
        // earlier in the JSON.
        QCOMPARE(retaguardaMovementProductTotal(*both), 4);

        // Movement records start at offset 40000 and the result is the distance from there: 40600
        // gives 600. Before that point there is no record at all, which differs from record 0, and
        // 90000 is held at the total of 1200.
        QCOMPARE(retaguardaProcessingRecord(39999, 1200), std::nullopt);
        QCOMPARE(retaguardaProcessingRecord(40000, 1200), std::optional<std::int64_t>(0));
        QCOMPARE(retaguardaProcessingRecord(40600, 1200), std::optional<std::int64_t>(600));
        QCOMPARE(retaguardaProcessingRecord(90000, 1200), std::optional<std::int64_t>(1200));
        // A limit belongs to the stage it opens: 9999 is still the fiscal stage, and 10000 is
        // already groups.
        QCOMPARE(retaguardaInternalStageText(9999),
                 QStringLiteral("Etapa interna: perfis fiscais e tributacao."));
        QCOMPARE(retaguardaInternalStageText(10000),
                 QStringLiteral("Etapa interna: grupos e subgrupos."));
        QCOMPARE(retaguardaInternalStageText(29999),
                 QStringLiteral("Etapa interna: clientes, fornecedores, vendedores e operadores."));
        QCOMPARE(retaguardaInternalStageText(30000), QStringLiteral("Etapa interna: produtos."));
        QCOMPARE(retaguardaInternalStageText(40000),
                 QStringLiteral("Etapa interna: vendas, estoque, titulos e baixas do financeiro."));
    }

    // Which offsets a table of 12000 records is loaded at, for the service's answers.
    void tablePages_data() {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QList<std::int64_t>>("offsets");
        // Without next_offset the batch moves on by its page limit of 5000. After the page at
        // 10000 the next would be 15000, past the 12000 records, so loading stops at three pages.
        QTest::newRow("no next_offset, no done") << QList<QByteArray>{okAnswer, okAnswer, okAnswer}
                                                 << QList<std::int64_t>{0, 5000, 10000};
        // A true "done" outranks the offset: 5000 of 12000 would otherwise ask for another page.
        QTest::newRow("done before the count is reached")
            << QList<QByteArray>{R"({"ok":true,"progress":{"next_offset":5000,"done":true}})"}
            << QList<std::int64_t>{0};
        // The text "9000" is accepted as an offset, but the text "true" does not count as done, so
        // a third page follows. Its next_offset of 12000 equals the record count and ends the
        // table.
        QTest::newRow("the service's next_offset, as number or text")
            << QList<QByteArray>{R"({"ok":true,"progress":{"next_offset":3000}})",
                                 R"({"ok":true,"progress":{"next_offset":"9000","done":"true"}})",
                                 R"({"ok":true,"progress":{"next_offset":12000}})"}
            << QList<std::int64_t>{0, 3000, 9000};
        // The 9000 inside the list is ignored, and the offsets fall back to steps of 5000.
        QTest::newRow("progress that is no object counts as empty")
            << QList<QByteArray>{R"({"ok":true,"progress":[9000]})", okAnswer, okAnswer}
            << QList<std::int64_t>{0, 5000, 10000};
    }
    void tablePages() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QList<std::int64_t>, offsets);
        StagingRun run;
        run.acceptSteps();
        // One answer is queued for each expected page, in page order.
        for (const QByteArray &answer : answers)
            run.answer("staging/table", answer);
        run.answer("staging/process", okAnswer);
        // 11000 active and 1000 deleted records make the 12000 that the expected offsets rely on.
        run.run(oneTableReading("produtos", "Produtos", 11000, 1000));

        QCOMPARE(run.interaction().messages.size(), 1);
        QCOMPARE(run.interaction().messages.first().title, QStringLiteral("Fase concluida"));
        QCOMPARE(run.offsetsTo("staging/table"), offsets);
        // Only the first page's body is compared in full; the later pages are covered by their
        // offsets above.
        QCOMPARE(bodiesTo(run.server, "staging/table").first().dump(), compact(R"(
            {"batch_id": 7, "source_dir": "/srv/up/1", "table": "produtos", "label": "Produtos",
             "offset": 0, "limit": 5000, "include_deleted": true, "max_seconds": 20})"));
    }

    void loadsOnlyFoundTablesWithRecords() {
        StagingRun run;
        run.acceptSteps();
        run.answer("staging/table", okAnswer);
        run.answer("staging/process", okAnswer);
        // Three cases in one reading: found but empty, not found with 50 records, and found with 3
        // + 1 records. Only the last may lead to a request.
        run.run(R"({"source_dir":"/srv/up/1","tables":{
            "grupos":{"label":"Grupos","found":true,"active_count":0,"deleted_count":0},
            "estoque":{"label":"Estoque","found":false,"active_count":50},
            "produtos":{"label":"Produtos","found":true,"active_count":3,"deleted_count":1}}})");

        QCOMPARE(run.offsetsTo("staging/table"), QList<std::int64_t>{0});
        QVERIFY(bodiesTo(run.server, "staging/table").first()["table"] == "produtos");
        // Step 3 is the loading step. "Grupos" is reported as loaded although nothing was
        // requested for it, and the counter moves from 0 to 4 only once "Produtos" is done.
        QStringList load;
        for (const QString &line : progressLines(run.interaction().progressReports))
            if (line.startsWith(u'3'))
                load << line;
        // The table that was not found stays in the total of 54.
        QCOMPARE(load,
                 QStringList({
                     "3|Carregando staging|Copiando DBFs para importar_retaguarda...|0/54",
                     "3|Carregando staging|Grupos carregado em importar_retaguarda.|0/54",
                     "3|Carregando Produtos|Copiando registros para importar_retaguarda...|0/54",
                     "3|Carregando staging|Produtos carregado em importar_retaguarda.|4/54",
                 }));
    }

    void processPages_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QList<std::int64_t>>("offsets");
        // The process request has a limit of 50000, so one page without next_offset already covers
        // the 40000 of this profile.
        QTest::newRow("without movements, no next_offset: one page")
            << ImportProfile::withoutMovements << QList<QByteArray>{okAnswer}
            << QList<std::int64_t>{0};
        auto next = [](int offset) {
            return QStringLiteral(R"({"ok":true,"progress":{"next_offset":%1}})")
                .arg(offset)
                .toUtf8();
        };
        // The total is 40000 + 1200. A next_offset of 40600 is still below it and asks for a sixth
        // page; 41200 reaches it, so no request goes out at that offset.
        QTest::newRow("1200 movements end at 41200")
            << ImportProfile::withMovements
            << QList<QByteArray>{next(10000), next(20000), next(30000),
                                 next(40000), next(40600), next(41200)}
            << QList<std::int64_t>{0, 10000, 20000, 30000, 40000, 40600};
        // Without "done", the next_offset of 10000 would lead to a second page.
        QTest::newRow("done ends it early")
            << ImportProfile::withMovements
            << QList<QByteArray>{R"({"ok":true,"progress":{"next_offset":10000,"done":true}})"}
            << QList<std::int64_t>{0};
    }
    void processPages() {
        QFETCH(ImportProfile, profile);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QList<std::int64_t>, offsets);
        StagingRun run;
        run.screen.state->setImportProfile(profile);
        run.acceptSteps();
        for (const QByteArray &answer : answers)
            run.answer("staging/process", answer);
        // The reading has no tables, so no staging/table request is made and none needs an answer.
        // The 1200 movements matter only for the profile with movements.
        run.run(R"({"source_dir":"/srv/up/1","counts":{"Movimentos de produto":1200}})");

        QCOMPARE(run.offsetsTo("staging/process"), offsets);
        QCOMPARE(run.interaction().messages.first().title, QStringLiteral("Fase concluida"));
        const Json first = bodiesTo(run.server, "staging/process").first();
        QVERIFY(first["import_profile"] == importProfileWireText(profile).toStdString());
        // The process pages have their own limits, larger than the 5000 records and 20 seconds of
        // a table page.
        QVERIFY(first["limit"] == 50000);
        QVERIFY(first["max_seconds"] == 25);

        const QStringList lines = progressLines(run.interaction().progressReports);
        // The total shown depends on the profile as well as on the counts: the same 1200 movements
        // are left out without movements.
        const QString total = profile == ImportProfile::withMovements ? "41200" : "40000";
        QVERIFY(lines.contains("5|Processando base mae|Aplicando cadastros, estoque e movimentos a "
                               "partir da staging...|0/" +
                               total));
        // The rows with a single page never report these later offsets. In the long row, 40600 is
        // shown as 600 of 1200, while 10000 gives a stage text with no counter behind it.
        if (offsets.size() > 1) {
            // Movement pages count movement records; earlier pages have no counts.
            QVERIFY(lines.contains("5|Processando Retaguarda|Etapa interna: grupos e subgrupos."));
            QVERIFY(lines.contains("5|Processando Retaguarda|Etapa interna: vendas, estoque, "
                                   "titulos e baixas do financeiro.|600/1200"));
        }
    }

    // Status polls go out beside a pending page only for the long tables, whether they
    // answer or not.
    void tablePollsOnlyForLongTables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("polled");
        QTest::addColumn<bool>("answered");
        QTest::newRow("mprod") << "mprod" << true << true;
        QTest::newRow("mcaixa") << "mcaixa" << true << true;
        // This row queues no status answers, so its polls fail. The batch must still complete;
        // only the extra progress line is missing.
        QTest::newRow("titulo, polls failing") << "titulo" << true << false;
        QTest::newRow("produtos") << "produtos" << false << true;
    }
    void tablePollsOnlyForLongTables() {
        QFETCH(QString, table);
        QFETCH(bool, polled);
        QFETCH(bool, answered);
        StagingRun run;
        run.acceptSteps();
        // The delay keeps the page pending long enough for polls to go out beside it. With an
        // instant answer the polled rows would have nothing to observe.
        run.answer("staging/table",
                   Answer::json(200, okAnswer).delayedBy(std::chrono::milliseconds(250)));
        run.answer("staging/process", okAnswer);
        // A slow page may be polled several times, and each poll takes one answer from the queue,
        // hence the repeated entries.
        for (int i = 0; answered && i < 30; ++i)
            run.answer("staging/status", R"({"status":{"loaded":"4"}})");
        // The Latin-1 copy is a temporary that lives until the end of this statement, long enough
        // for oneTableReading to use its pointer.
        run.run(oneTableReading(table.toLatin1().constData(), "Itens", 10, 2));

        QCOMPARE(run.interaction().messages.first().title, QStringLiteral("Fase concluida"));
        const QList<Json> polls = bodiesTo(run.server, "staging/status");
        // Works in both directions: the long tables must be polled and "produtos" must not be.
        QCOMPARE(!polls.isEmpty(), polled);
        if (polled)
            QCOMPARE(polls.first().dump(),
                     QStringLiteral(R"({"batch_id":7,"table":"%1"})").arg(table).toStdString());
        // The text sets the 4 loaded records against the 10 active ones, while the counter uses
        // all 12 records, deleted ones included. The loaded value arrives as the text "4".
        const bool reported = progressLines(run.interaction().progressReports)
                                  .contains("3|Carregando Itens|Itens: 4 de 10 no staging|4/12");
        QCOMPARE(reported, polled && answered);
    }

    void processPollsOnlyForMovementPages() {
        StagingRun run;
        run.acceptSteps();
        const auto slow = std::chrono::milliseconds(250);
        // The first page runs from offset 0 and hands over at 40000, where the movements begin.
        // Both pages are equally slow, so the missing polls on the first cannot be put down to a
        // quick answer.
        run.answer(
            "staging/process",
            Answer::json(200, R"({"ok":true,"progress":{"next_offset":40000}})").delayedBy(slow));
        run.answer(
            "staging/process",
            Answer::json(200, R"({"ok":true,"progress":{"next_offset":41200}})").delayedBy(slow));
        // The status answers are used in order and each leads to a different progress line, so at
        // least three polls must fit into the slow second page.
        run.answer(
            "staging/process-status",
            R"({"progress":{"current_record":300,"total_records":1200,"message":"Vendas"}})");
        // With no message and no total_records, the line falls back to a standard text and to the
        // 1200 from the reading, giving 40/1200.
        run.answer("staging/process-status", R"({"progress":{"current_record":"40"}})");
        // A current record equal to the total switches the display to the finishing text. The
        // entry is repeated for as many polls as the page's delay allows.
        for (int i = 0; i < 30; ++i)
            run.answer("staging/process-status",
                       R"({"progress":{"current_record":1200,"total_records":1200}})");
        run.run(R"({"source_dir":"/srv/up/1","counts":{"Movimentos de produto":1200}})");

        QCOMPARE(run.interaction().messages.first().title, QStringLiteral("Fase concluida"));
        // No poll while the page at offset 0 was pending.
        const QStringList endpoints = endpointsOf(run.server);
        const qsizetype firstPage = endpoints.indexOf("staging/process");
        const qsizetype secondPage = endpoints.indexOf("staging/process", firstPage + 1);
        // indexOf gives -1 for a missing entry, so this also fails when one of the two process
        // requests was never sent. The mid() calls below need both positions.
        QVERIFY(secondPage > firstPage);
        // The slice runs from the first process request up to, but not including, the second.
        QVERIFY(
            !endpoints.mid(firstPage, secondPage - firstPage).contains("staging/process-status"));
        QVERIFY(endpoints.mid(secondPage).contains("staging/process-status"));
        QCOMPARE(bodiesTo(run.server, "staging/process-status").first().dump(),
                 std::string(R"({"batch_id":7})"));

        const QStringList lines = progressLines(run.interaction().progressReports);
        QVERIFY(lines.contains("5|Processando Retaguarda|Vendas|300/1200"));
        QVERIFY(lines.contains("5|Processando Retaguarda|Processando vendas, itens, pagamentos e "
                               "movimentos em SQL.|40/1200"));
        QVERIFY(lines.contains("5|Processando Retaguarda|Finalizando movimentos: conferindo "
                               "vendas, pagamentos, estoque, titulos e baixas...|finishing"));
    }

    void startFollowsProfileAndEndsWithServiceBatch_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<QByteArray>("startBody");
        QTest::addColumn<QString>("finalText");
        QTest::newRow("with movements")
            << ImportProfile::withMovements
            << QByteArray(R"({"source_dir": "/srv/up/1", "source_hash": "abc",
                "import_profile": "with_movements", "import_stock_quantity": false,
                "movement_confirmation": "NYCNLOUF FPWTXQDJEL", "principal_legacy_id": "",
                "company_resolution": []})")
            << "Lote #57 carregado em importar_retaguarda e processado com movimentos.";
        QTest::newRow("without movements, initial stock")
            << ImportProfile::withoutMovements
            << QByteArray(R"({"source_dir": "/srv/up/1", "source_hash": "abc",
                "import_profile": "without_movements", "import_stock_quantity": true,
                "movement_confirmation": "", "principal_legacy_id": "", "company_resolution": []})")
            << "Lote #57 carregado em importar_retaguarda e processado sem movimentos.";
    }
    void startFollowsProfileAndEndsWithServiceBatch() {
        QFETCH(ImportProfile, profile);
        QFETCH(QByteArray, startBody);
        QFETCH(QString, finalText);
        StagingRun run;
        RetaguardaImportPageState &state = *run.screen.state;
        state.setImportProfile(ImportProfile::withoutMovements);
        state.setImportStockQuantity(true);
        state.setImportProfile(profile);
        // The service's batch as text: requests send the number, texts show it as sent.
        run.answer("staging/start", R"({"ok":true,"batch_id":"57"})");
        for (const char *step : {"staging/reset", "staging/table", "staging/validate",
                                 "staging/process", "staging/complete"})
            run.answer(step, okAnswer);
        QList<bool> startingDuringRun;
        run.interaction().onReport = [&](const ImportProgress &) {
            startingDuringRun << state.starting() << state.canStart() << state.canGoBack();
        };
        run.run(oneTableReading("produtos", "Produtos", 2, 0));

        QCOMPARE(bodiesTo(run.server, "staging/start").first().dump(),
                 compact(startBody.constData()));
        QCOMPARE(endpointsOf(run.server),
                 QStringList({"staging/start", "staging/reset", "staging/table", "staging/validate",
                              "staging/process", "staging/complete"}));
        for (const QString step : {"staging/reset", "staging/validate", "staging/complete"})
            QCOMPARE(bodiesTo(run.server, step.toLatin1().constData()).first().dump(),
                     std::string(R"({"batch_id":57,"source_dir":"/srv/up/1")") +
                         (step == "staging/validate"
                              ? ",\"import_profile\":\"" +
                                    importProfileWireText(profile).toStdString() + "\"}"
                              : "}"));

        RecordingInteraction &interaction = run.interaction();
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().title, QStringLiteral("Fase concluida"));
        QCOMPARE(interaction.messages.first().text, finalText);
        QCOMPARE(interaction.progressOpenAtMessage, QList<bool>{false});
        QCOMPARE(interaction.notifications,
                 QStringList{"Lote de retaguarda #57 concluido via staging."});
        QCOMPARE(interaction.progressOpened, 1);
        QCOMPARE(interaction.progressClosed, 1);
        QVERIFY(!startingDuringRun.isEmpty());
        for (qsizetype i = 0; i < startingDuringRun.size(); i += 3) {
            QVERIFY(startingDuringRun[i]);      // starting
            QVERIFY(!startingDuringRun[i + 2]); // no way back
        }
        QVERIFY(!state.starting());

        QList<int> steps;
        for (const ImportProgress &report : interaction.progressReports) {
            QCOMPARE(report.totalSteps, 6);
            if (steps.isEmpty() || steps.last() != report.step)
                steps << report.step;
        }
        QCOMPARE(steps, QList<int>({1, 2, 3, 4, 5, 6}));
        QCOMPARE(progressLines(interaction.progressReports).first(),
                 QStringLiteral("1|Preparando staging|Criando lote e reservando area "
                                "importar_retaguarda..."));
    }

    void failureEndsInOneDialog_data() {
        QTest::addColumn<QByteArray>("endpoint");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("text");
        const QString internal = QStringLiteral(
            "Erro interno ao importar. Veja o log do retaguarda e tente novamente apos o ajuste.");
        QTest::newRow("start rejected")
            << QByteArray("staging/start")
            << Answer::json(422, R"({"ok":false,"message":"Base ja importada."})")
            << "Base ja importada.";
        QTest::newRow("start without message")
            << QByteArray("staging/start") << Answer::json(500, R"({"ok":false})")
            << "Falha ao iniciar lote";
        QTest::newRow("ok not true")
            << QByteArray("staging/start") << Answer::json(200, R"({"ok":"true","batch_id":7})")
            << "Falha ao iniciar lote";
        QTest::newRow("SQL error masked")
            << QByteArray("staging/start")
            << Answer::json(500, R"({"ok":false,"message":"SQLSTATE[23505]: duplicate key"})")
            << internal;
        QTest::newRow("class path masked")
            << QByteArray("staging/reset")
            << Answer::json(500, R"({"ok":false,"message":"App\\Import\\Staging falhou"})")
            << internal;
        QTest::newRow("stack trace masked")
            << QByteArray("staging/validate")
            << Answer::json(500,
                            R"({"ok":false,"message":"Erro no importador. Stack trace: linha 12"})")
            << internal;
        QTest::newRow("no batch_id")
            << QByteArray("staging/start") << Answer::json(200, R"({"ok":true})")
            << "Lote de retaguarda invalido.";
        QTest::newRow("batch_id not whole")
            << QByteArray("staging/start") << Answer::json(200, R"({"ok":true,"batch_id":7.5})")
            << "Lote de retaguarda invalido.";
        QTest::newRow("table rejected")
            << QByteArray("staging/table") << Answer::json(422, R"({"ok":false})")
            << "Falha ao carregar Produtos";
        QTest::newRow("validate rejected")
            << QByteArray("staging/validate") << Answer::json(422, R"({"message":null})")
            << "Falha ao validar staging";
        QTest::newRow("process rejected")
            << QByteArray("staging/process") << Answer::json(400, R"({"ok":true})")
            << "Falha ao processar staging";
        QTest::newRow("complete rejected")
            << QByteArray("staging/complete") << Answer::json(200, R"({"ok":false})")
            << "Falha ao finalizar lote";
        QTest::newRow("HTML instead of JSON")
            << QByteArray("staging/table")
            << Answer::http(502, "text/html", "<html><body><h1>502 Bad Gateway</h1></body></html>")
            << "A API retornou uma mensagem tecnica em vez de JSON: 502 Bad Gateway";
    }
    void failureEndsInOneDialog() {
        QFETCH(QByteArray, endpoint);
        QFETCH(Answer, answer);
        QFETCH(QString, text);
        StagingRun run;
        run.acceptSteps(endpoint.constData());
        run.answer(endpoint.constData(), answer);
        if (endpoint != "staging/table")
            run.answer("staging/table", okAnswer);
        if (endpoint != "staging/process")
            run.answer("staging/process", okAnswer);
        run.run(oneTableReading("produtos", "Produtos", 2, 0));

        RecordingInteraction &interaction = run.interaction();
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().title, QStringLiteral("Nao foi possivel iniciar"));
        QCOMPARE(interaction.messages.first().text, text);
        QCOMPARE(interaction.progressOpenAtMessage, QList<bool>{false});
        QCOMPARE(interaction.progressClosed, 1);
        QVERIFY(interaction.notifications.isEmpty());
        QVERIFY(!run.screen.state->starting());
        // Nothing is sent after the failing request (an invalid batch is refused before the reset).
        QCOMPARE(endpointsOf(run.server).last(), QString::fromLatin1(endpoint));
    }

    void transportFailureIsShownCleaned() {
        StagingRun run;
        run.acceptSteps();
        // The connection drops with no HTTP reply, so there is neither a status nor a body to take
        // a message from.
        run.answer("staging/table", Answer::closeWithoutAnswer());
        run.run(oneTableReading("produtos", "Produtos", 2, 0));
        QCOMPARE(run.interaction().messages.size(), 1);
        QCOMPARE(run.interaction().messages.first().title,
                 QStringLiteral("Nao foi possivel iniciar"));
        // The exact wording is left open; what counts is that some text is shown and that the
        // "Exception: " prefix has been removed.
        QVERIFY(!run.interaction().messages.first().text.isEmpty());
        QVERIFY(!run.interaction().messages.first().text.startsWith("Exception: "));
        QVERIFY(!endpointsOf(run.server).contains("staging/validate"));
    }

    // The window closes while a table page is pending: the page's answer is taken, nothing more
    // is sent and nothing is shown.
    void closedScreenEndsQuietly() {
        StagingRun run;
        run.acceptSteps();
        // The 300 ms delay leaves room for the 30 ms timer below to hide the screen while this
        // page is still pending.
        run.answer("staging/table",
                   Answer::json(200, okAnswer).delayedBy(std::chrono::milliseconds(300)));
        RetaguardaImportPageState &state = *run.screen.state;
        run.interaction().onReport = [&](const ImportProgress &report) {
            // Hiding waits for the report of the table page, so start and reset are already
            // behind. The state is the timer's context object, so the callback is dropped if the
            // state is destroyed first.
            if (report.title == u"Carregando Produtos")
                QTimer::singleShot(30, &state, [&] { state.setShown(false); });
        };
        // Attached before the run so that it catches the first change as well.
        QSignalSpy changes(&state, &RetaguardaImportPageState::changed);
        run.run(oneTableReading("produtos", "Produtos", 2, 0));

        QVERIFY(run.interaction().messages.isEmpty());
        QVERIFY(run.interaction().notifications.isEmpty());
        // Leaving quietly still closes the progress window, exactly once.
        QCOMPARE(run.interaction().progressClosed, 1);
        QCOMPARE(endpointsOf(run.server).last(), QStringLiteral("staging/table"));
        QCOMPARE(changes.size(), 1); // only `starting` set at the start
    }
};

// Runs the tests with a core application and no GUI, which still provides the event loop that the
// sockets and timers need.
QTEST_GUILESS_MAIN(RetaguardaStagingTest)
#include "RetaguardaStagingTest.moc"
