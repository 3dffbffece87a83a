/*
 * Drives RetaguardaImportPageState from the choice of a legacy folder to the start of an import
 * batch, without any widgets: a scripted HTTP server plays the service and a recording interaction
 * plays the user. A test queues the answers first and then awaits a task of the state, because
 * requests and dialogs take their answers from those queues as they happen. A reading runs through
 * pick, packing, upload and scan to a preview; a start runs through the company dialog, if there
 * are candidates, and the phrase dialog to the staging calls. The checks compare the state's
 * getters and log, the recorded dialogs and the request bodies the server received.
 */
#include "RetaguardaTestSupport.h"
#include "backoffice_import/FormatBytes.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/DocumentsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;
using ReadingState = RetaguardaImportPageState::ReadingState;

// Lets ImportProfile be a column of a test table, since addColumn and QFETCH pass values through
// Qt's meta-type system. The macro specialises a global template, so it has to stay outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(ImportProfile)

namespace {

// Answers are queued per path. A test can therefore queue two uploads and then two scans, although
// the requests arrive as upload, scan, upload, scan.
const QByteArray uploadPath = retaguardaPath + "upload-file";
const QByteArray scanPath = retaguardaPath + "scan";

// The smallest reading that can start a batch: registrations are allowed and there are no company
// candidates, so a confirmed start goes straight to the phrase dialog. The source_dir equals the
// one in acceptUpload, as the service would answer for the same upload.
const char *mainCompanyReading = R"({"ok": true, "source_dir": "/srv/up/1", "source_hash": "h1",
    "main_company": {"legal_name": "Mercado Sul Ltda"},
    "counts": {"Produtos": 2}, "can_import_registrations": true})";

// A legacy folder with two small tables, and the screen over a scripted service that
// accepts its upload.
struct ReadingRun {
    // The order of the members matters: screen is built from server.origin(), so server must be
    // declared before it. Destruction runs the other way, so the screen goes before the server and
    // the folder it works with.
    QTemporaryDir folder;
    ScriptedHttpServer server;
    RetaguardaScreen screen{server.origin()};

    // The content is filler, because what the base holds comes from the scripted scan. The names
    // count: they end in .dbf, which the search for table files accepts. Tests expect exactly
    // these two files, in this order, in the packing status.
    ReadingRun() {
        for (const char *name : {"numaut.dbf", "cademp.dbf"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(700, 'x'));
        }
    }
    // Answers one upload. The source_dir given here is what the state must remember and send on to
    // the scan, so a test that uploads twice has to call this twice.
    void acceptUpload() {
        server.enqueueFor(uploadPath, Answer::json(200, R"({"ok":true,"source_dir":"/srv/up/1"})"));
    }
    // Queues one scan answer. A status other than 200 lets a test play a refusal by the service.
    void answerScan(const QByteArray &json, int status = 200) {
        server.enqueueFor(scanPath, Answer::json(status, json));
    }
    // Picks the folder and waits for its reading.
    void pick() {
        screen.interaction.folderAnswers.enqueue(folder.path());
        awaitTask(state().pickDirectory());
    }
    // Runs one whole reading. Both answers are queued before the pick, because pick() returns only
    // when its task has ended and nothing could be queued in between.
    void readWith(const char *scan) {
        acceptUpload();
        answerScan(scan);
        pick();
    }
    // Queues one successful answer for each of the five staging calls, enough for a single batch
    // to run to its end. A test that could start a second batch needs a second call.
    void answerStaging() {
        for (const char *step : {"start", "reset", "validate", "process", "complete"})
            server.enqueueFor(retaguardaPath + "staging/" + step,
                              Answer::json(200, R"({"ok":true,"batch_id":8})"));
    }
    // The parsed bodies sent to staging/start. Their number is the number of batches started,
    // which is how the tests tell a real start from a cancelled one.
    QList<Json> startBodies() const { return bodiesTo(server, "staging/start"); }
    RetaguardaImportPageState &state() { return *screen.state; }
    RecordingInteraction &interaction() { return screen.interaction; }
};

// The log without its time stamps.
QStringList messagesOf(const QStringList &log) {
    // Cuts by length, not by content: the stamp and its space are 11 characters, so "[09:05:07]
    // linha 2" becomes "linha 2". Another time of the same format would be cut just as well.
    QStringList messages;
    for (const QString &line : log)
        messages << line.mid(QStringLiteral("[09:05:07] ").size());
    return messages;
}

// Plays a user who chooses the main company and presses confirm; the result is true only if the
// model allows confirming. The body never suspends and a QCoro task starts at once, so the
// captured legacyId is read before the call returns and need not outlive it.
RecordingInteraction::CompanyScript confirmWithPrincipal(QString legacyId) {
    return [legacyId](std::shared_ptr<RetaguardaCompanyDialogModel> model) -> QCoro::Task<bool> {
        model->choosePrincipal(legacyId);
        co_return model->canConfirm();
    };
}

} // namespace

// Each test builds its own screen, so no state passes from one to the next. A slot ending in _data
// fills the table for the slot with the same base name, which Qt Test then runs once per row.
class RetaguardaImportPageStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheSession() {
        RetaguardaScreen screen(QStringLiteral("https://erp.example/"), QStringLiteral("tok-1"));
        const RetaguardaImportPageState &state = *screen.state;
        QCOMPARE(state.retaguardaUrl(), QStringLiteral("https://erp.example/"));
        QCOMPARE(state.retaguardaToken(), QStringLiteral("tok-1"));
        QCOMPARE(state.connectedLabel(), QStringLiteral("Conectado: Ana"));
        QCOMPARE(state.readingState(), ReadingState::None);
        // The default type is the one with movements, so a start asks for the typed phrase unless
        // the user switches. Without a reading there is nothing to start, but going back is
        // possible.
        QCOMPARE(state.importProfile(), ImportProfile::withMovements);
        QVERIFY(!state.importStockQuantity());
        QVERIFY(!state.canStart());
        QVERIFY(state.canGoBack());
    }

    void defaultFolder() {
#ifdef Q_OS_WIN
        QCOMPARE(defaultRetaguardaFolder(), QStringLiteral("C:\\CLI\\IMPORTAR"));
#else
        QCOMPARE(defaultRetaguardaFolder(), QStringLiteral("CLI/IMPORTAR"));
#endif
        QCOMPARE(RetaguardaImportSettings().defaultFolder, defaultRetaguardaFolder());
    }

    // With 121 lines appended, the oldest one is dropped: "linha 1" goes, and "linha 2" to "linha
    // 121" remain, which makes 120. Once the page is no longer shown, appending does nothing, so
    // work that ends late cannot alter the log.
    void processLogKeepsTheLast120Lines() {
        RetaguardaScreen screen;
        RetaguardaImportPageState &state = *screen.state;
        for (int i = 1; i <= 121; ++i)
            state.appendProcessLog(QStringLiteral("linha %1").arg(i));
        QCOMPARE(state.processLog().size(), 120);
        QCOMPARE(state.processLog().first(), QStringLiteral("[09:05:07] linha 2"));
        QCOMPARE(state.processLog().last(), QStringLiteral("[09:05:07] linha 121"));
        state.setShown(false);
        state.appendProcessLog(QStringLiteral("tarde demais"));
        QCOMPARE(state.processLog().last(), QStringLiteral("[09:05:07] linha 121"));
    }

    void pickerStartsInTheDefaultFolderWhenItExists() {
        QTemporaryDir existing;
        // Runs once with a folder that exists and once with one that does not. The picker must
        // open in the first as configured, and in the documents folder instead of the second.
        for (const QString &folder : {existing.path(), existing.filePath("nao-existe")}) {
            RetaguardaImportSettings settings = RetaguardaScreen::fastSettings();
            settings.defaultFolder = folder;
            RetaguardaScreen screen({}, QStringLiteral("tok"), settings);
            // One blank answer is queued for two picks: the first pick gets the blanks, the second
            // finds the queue empty, which counts as cancelling. The spy must stay at zero, so
            // neither may even signal a change.
            screen.interaction.folderAnswers.enqueue(QStringLiteral("   "));
            QSignalSpy changes(screen.state.get(), &RetaguardaImportPageState::changed);
            awaitTask(screen.state->pickDirectory()); // a blank answer changes nothing
            awaitTask(screen.state->pickDirectory()); // nor does cancelling
            const QString start =
                folder == existing.path() ? folder : test_support::documentsFolder();
            QCOMPARE(screen.interaction.folderPicks, QStringList({start, start}));
            QCOMPARE(changes.size(), 0);
            QCOMPARE(screen.state->selectedFolder(), QString());
        }
    }

    void readingPacksUploadsAndScans() {
        ReadingRun run;
        QStringList statuses;
        QList<double> fractions;
        // Notes a status and its fraction only when the status text differs from the last one
        // noted. The number of change signals may therefore vary without breaking the test, and
        // the two lists stay in step, entry by entry.
        connect(run.screen.state.get(), &RetaguardaImportPageState::changed, this, [&] {
            if (statuses.isEmpty() || statuses.last() != run.state().readingStatus()) {
                statuses << run.state().readingStatus();
                fractions << run.state().readingFraction();
            }
        });
        run.readWith(mainCompanyReading);

        RetaguardaImportPageState &state = run.state();
        QCOMPARE(state.readingState(), ReadingState::Ready);
        QCOMPARE(state.preview()->main_company->legal_name, QStringLiteral("Mercado Sul Ltda"));
        QCOMPARE(state.uploadedSourceDir(), std::optional<QString>("/srv/up/1"));
        QCOMPARE(state.uploadedFolder(), std::optional<QString>(run.folder.path()));
        // The scan must name the folder on the server that the upload returned, not the local one.
        // Comparing the whole dump also proves that no other field is sent.
        QCOMPARE(bodiesTo(run.server, "scan").first().dump(),
                 std::string(R"({"source_dir":"/srv/up/1"})"));

        const Json upload = bodiesTo(run.server, "upload-file").first();
        QCOMPARE(QString::fromStdString(upload["upload_id"].get<std::string>()).size(), 24);
        // The size of the ZIP is not known beforehand, so it is taken from the upload request
        // itself and then expected in the log and the status texts.
        const QString size = formatBytes(upload["total_size"].get<qint64>());
        QCOMPARE(
            messagesOf(state.processLog()),
            QStringList({"Pasta selecionada: " + run.folder.path(),
                         "Arquivos encontrados para envio: 2.", "Compactando arquivos da base...",
                         "ZIP criado: " + size + ".", "Enviando ZIP: " + size + ".",
                         "Enviado " + size + " de " + size + ".",
                         "Upload concluido. Pasta remota: /srv/up/1",
                         "Upload pronto. Lendo base no servidor...", "Base lida com sucesso."}));
        // Compared before the later readings of this test, which would add entries of their own to
        // both lists.
        QCOMPARE(statuses,
                 QStringList({"", "Compactando numaut.dbf (1/2)", "Compactando cademp.dbf (2/2)",
                              "Pacote criado: " + size + ". Iniciando envio...",
                              "Enviando pacote: 0 bytes de " + size + " (15%)",
                              "Arquivos enviados. Lendo base..."}));
        // Packing fills the first 15% of the bar, shared out by file: the first of two files
        // starts at 0, the second at 0.15 * 1/2 = 0.075, and the finished package stands at 0.15.
        // The upload moves on from there, and the bar is already at 1 while the server reads the
        // base.
        QCOMPARE(fractions, QList<double>({0, 0, 0.075, 0.15, 0.15, 1}));

        // The remembered upload is reused by a later upload of the same folder...
        QCOMPARE(awaitTask(state.uploadRetaguardaDirectory()), QStringLiteral("/srv/up/1"));
        QCOMPARE(messagesOf(state.processLog()).last(),
                 QStringLiteral("Usando pacote ja enviado para esta pasta."));
        // Still one request: the call above returned the remembered remote folder without packing
        // or sending anything.
        QCOMPARE(bodiesTo(run.server, "upload-file").size(), 1);

        // ...but "Atualizar" forgets it and sends a new package.
        run.readWith(mainCompanyReading); // picks the same folder again
        // Picking drops the remembered upload even when the folder is the same, so this reading
        // sent a second package. Only a direct call of uploadRetaguardaDirectory, as above, reuses
        // the earlier one.
        QCOMPARE(bodiesTo(run.server, "upload-file").size(), 2);
        run.acceptUpload();
        run.answerScan(mainCompanyReading);
        awaitTask(state.reloadCurrentDirectory());
        QCOMPARE(bodiesTo(run.server, "upload-file").size(), 3);
        // This message is the first in the log although three readings have run, so a reload
        // starts the log afresh.
        QCOMPARE(messagesOf(state.processLog()).first(),
                 "Atualizando leitura da pasta: " + run.folder.path());
        QCOMPARE(state.readingState(), ReadingState::Ready);
    }

    // The error panel shows the display text unchanged, the log its cleaned form.
    void readingFailures_data() {
        // folderKind chooses how the folder is prepared: "tables" leaves the two files in place,
        // "other files" holds no table, "missing" is a path that was never created. A %1 in the
        // expected texts stands for the folder, whose path is known only when the row runs.
        QTest::addColumn<QString>("folderKind");
        QTest::addColumn<QByteArray>("scanAnswer");
        QTest::addColumn<int>("scanStatus");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logLine");
        // What the log shows in place of a message with database details. Other messages keep
        // their text and merely have "Exception: " replaced by "Erro: ".
        const QString internal = QStringLiteral("Erro: Erro interno ao importar. Veja o log do "
                                                "retaguarda e tente novamente apos o ajuste.");
        QTest::newRow("no table file")
            << "other files" << QByteArray() << 200
            << "Exception: Nenhum arquivo .and/.dbf da retaguarda encontrado nessa pasta."
            << "Erro: Nenhum arquivo .and/.dbf da retaguarda encontrado nessa pasta.";
        // This row and the one before fail on the local folder, so the empty scan answer queued
        // for them is never requested.
        QTest::newRow("folder gone")
            << "missing" << QByteArray() << 200 << "Exception: Pasta local nao encontrada: %1"
            << "Erro: Pasta local nao encontrada: %1";
        QTest::newRow("server internals")
            << "tables" << QByteArray(R"({"ok":false,"message":"SQLSTATE[42P01]: tabela ausente"})")
            << 500 << "Exception: SQLSTATE[42P01]: tabela ausente" << internal;
        QTest::newRow("scan without message") << "tables" << QByteArray(R"({"ok":false})") << 422
                                              << "Exception: Falha ao rastrear a retaguarda"
                                              << "Erro: Falha ao rastrear a retaguarda";
        // An answer with status 200 and ok true can still fail: a field of the wrong type makes
        // the reading invalid, rather than being ignored.
        QTest::newRow("warnings not a list")
            << "tables" << QByteArray(R"({"ok":true,"warnings":"Aviso"})") << 200
            << "Exception: Leitura da retaguarda invalida: warnings deveria ser uma lista."
            << "Erro: Leitura da retaguarda invalida: warnings deveria ser uma lista.";
    }
    void readingFailures() {
        QFETCH(QString, folderKind);
        QFETCH(QByteArray, scanAnswer);
        QFETCH(int, scanStatus);
        QFETCH(QString, error);
        QFETCH(QString, logLine);
        ReadingRun run;
        QString folder = run.folder.path();
        if (folderKind == u"other files") {
            // Empties the folder by deleting it with its two tables and making it again under the
            // same path, then adds one file that is not a table.
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            QFile other(QDir(folder).filePath(QStringLiteral("notas.txt")));
            QVERIFY(other.open(QIODevice::WriteOnly));
        } else if (folderKind == u"missing") {
            folder = run.folder.filePath(QStringLiteral("sumiu"));
        }
        run.acceptUpload();
        run.answerScan(scanAnswer, scanStatus);
        run.interaction().folderAnswers.enqueue(folder);
        awaitTask(run.state().pickDirectory());

        QCOMPARE(run.state().readingState(), ReadingState::Failed);
        // replace() changes the fetched string in place and returns it, so the comparison sees the
        // real folder. Rows without a %1 are left as they are.
        QCOMPARE(run.state().readingError(), error.replace(QStringLiteral("%1"), folder));
        QCOMPARE(messagesOf(run.state().processLog()).last(),
                 logLine.replace(QStringLiteral("%1"), folder));
        QVERIFY(!messagesOf(run.state().processLog()).contains("Base lida com sucesso."));
        QVERIFY(!run.state().canStart());
    }

    // Without a folder the two entry points differ: the reload behind the button tells the user
    // and returns normally, while scanDirectory throws a Failure for its caller to handle. Neither
    // one writes to the log.
    void noFolderYet() {
        RetaguardaScreen screen;
        awaitTask(screen.state->reloadCurrentDirectory());
        QCOMPARE(screen.interaction.notifications,
                 QStringList{"Selecione a pasta da base primeiro."});
        QCOMPARE(screen.state->readingState(), ReadingState::None);
        try {
            awaitTask(screen.state->scanDirectory());
            QFAIL("scanDirectory without a folder should fail");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: Selecione a pasta da base primeiro."));
        }
        QVERIFY(screen.state->processLog().isEmpty());
    }

    // "Atualizar" while a reading runs: only the newest reading is shown.
    void newestReadingWins() {
        ReadingRun run;
        run.acceptUpload();
        run.acceptUpload();
        // The first scan is held back for 300 ms, so the reload, which has its own upload and scan
        // to do, overlaps with it. If the late "old" answer were taken as well, it could replace
        // the "new" preview.
        run.server.enqueueFor(scanPath, Answer::json(200, R"({"ok":true,"source_hash":"old"})")
                                            .delayedBy(std::chrono::milliseconds(300)));
        run.answerScan(R"({"ok":true,"source_hash":"new"})");
        // Holds the task begun inside the signal handler, so that it can be awaited after the
        // first reading has ended. Without it the test could finish with the reload still running.
        std::optional<QCoro::Task<>> reload;
        connect(run.screen.state.get(), &RetaguardaImportPageState::changed, this, [&] {
            if (!reload && run.state().processLog().join(u' ').contains("Upload pronto"))
                reload.emplace(run.state().reloadCurrentDirectory());
        });
        run.pick();
        QVERIFY(reload);
        awaitTask(std::move(*reload));
        QCOMPARE(run.state().readingState(), ReadingState::Ready);
        QCOMPARE(run.state().preview()->source_hash, QStringLiteral("new"));
    }

    void profileAndStatusLine_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<bool>("registrations");
        QTest::addColumn<bool>("movements");
        QTest::addColumn<QString>("line");
        // The line depends on the chosen type: with movements it looks at the movements flag,
        // without them at the registrations flag. So the second row is blocked although
        // registrations are allowed, and the last although movements are.
        const QString blocked =
            QStringLiteral("Importacao bloqueada ate resolver os pontos acima.");
        QTest::newRow("with, movements allowed")
            << ImportProfile::withMovements << true << true
            << "Movimentos liberados para confirmacao explicita.";
        QTest::newRow("with, movements not allowed")
            << ImportProfile::withMovements << true << false << blocked;
        QTest::newRow("without, registrations allowed")
            << ImportProfile::withoutMovements << true << false
            << "Somente cadastros liberado para iniciar lote.";
        QTest::newRow("without, nothing allowed")
            << ImportProfile::withoutMovements << false << true << blocked;
    }
    void profileAndStatusLine() {
        QFETCH(ImportProfile, profile);
        QFETCH(bool, registrations);
        QFETCH(bool, movements);
        QFETCH(QString, line);
        ReadingRun run;
        // The JSON is a temporary, and its constData() pointer stays valid until the end of this
        // full expression. That covers the whole of readWith, which waits for the reading before
        // it returns.
        run.readWith(QStringLiteral(R"({"ok": true, "can_import_registrations": %1,
                                       "can_import_movements": %2})")
                         .arg(registrations ? "true" : "false", movements ? "true" : "false")
                         .toUtf8()
                         .constData());
        run.state().setImportProfile(profile);
        QCOMPARE(run.state().importStatusLine(), line);
        // The start depends on registrations only; the service judges movements at the start.
        QCOMPARE(run.state().canStart(), registrations);
        QCOMPARE(run.state().importStatusAllowed(), registrations);
    }

    // The stock option belongs to the type without movements. Switching to "with movements" must
    // really clear it, not just hide it: after switching back it is still off, and the user has to
    // choose it again.
    void movementsClearTheStockOption() {
        RetaguardaScreen screen;
        RetaguardaImportPageState &state = *screen.state;
        state.setImportProfile(ImportProfile::withoutMovements);
        state.setImportStockQuantity(true);
        state.setImportProfile(ImportProfile::withMovements);
        QVERIFY(!state.importStockQuantity());
        state.setImportProfile(ImportProfile::withoutMovements);
        QVERIFY(!state.importStockQuantity());
    }

    // The typed phrase under "Com movimento": trimmed, exact case; a wrong one keeps the
    // dialog open.
    void movementPhrase_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("started");
        // The queue holds what the user types, one entry per attempt. When a mismatch leaves it
        // empty, the dialog counts as cancelled, so the last two rows start nothing. Trimming
        // touches only the ends: the doubled space inside the phrase remains a mismatch.
        QTest::newRow("blanks around") << QStringList{"  NYCNLOUF FPWTXQDJEL "} << true;
        QTest::newRow("lower case, then right")
            << QStringList{"nycnlouf fpwtxqdjel", "NYCNLOUF FPWTXQDJEL"} << true;
        QTest::newRow("lower case only") << QStringList{"nycnlouf fpwtxqdjel"} << false;
        QTest::newRow("two spaces") << QStringList{"NYCNLOUF  FPWTXQDJEL"} << false;
    }
    // A batch asked for twice while the first one runs starts once.
    void batchStartedTwiceRunsOnce() {
        ReadingRun run;
        run.readWith(mainCompanyReading);
        // Answers for two complete batches are queued, so a second start would succeed and be
        // counted, not fail for want of an answer.
        run.answerStaging();
        run.answerStaging();
        const auto reading = run.state().preview();
        // Both tasks are created before either is awaited. QCoro tasks run at once up to their
        // first suspension, so the second call arrives while the first batch waits for the server.
        // Both are awaited, so that nothing is left running when the test ends.
        auto first = run.state().startImport(reading);
        auto second = run.state().startImport(reading);
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(run.startBodies().size(), 1);
    }

    void movementPhrase() {
        QFETCH(QStringList, typed);
        QFETCH(bool, started);
        ReadingRun run;
        run.readWith(mainCompanyReading);
        run.answerStaging();
        for (const QString &text : typed)
            run.interaction().typedPhrases.enqueue(text);
        awaitTask(run.state().confirmStartImport());

        // One dialog even in the row with two attempts: the second text goes to the same open
        // dialog, as keepOpenOnMismatch asks.
        QCOMPARE(run.interaction().phraseDialogs.size(), 1);
        const PhraseDialog dialog = run.interaction().phraseDialogs.first();
        QCOMPARE(dialog.title, QStringLiteral("Iniciar lote de retaguarda?"));
        QCOMPARE(dialog.lines, QStringList({"Mercado Sul Ltda", "Tipo: com movimento",
                                            "Com movimento importa vendas, entradas, caixa e "
                                            "financeiro. Digite NYCNLOUF FPWTXQDJEL para "
                                            "continuar."}));
        QCOMPARE(dialog.fieldLabel, QStringLiteral("Confirmacao"));
        QCOMPARE(dialog.phrase, QStringLiteral("NYCNLOUF FPWTXQDJEL"));
        QCOMPARE(dialog.cancelText, QStringLiteral("Cancelar"));
        QCOMPARE(dialog.acceptText, QStringLiteral("Iniciar lote"));
        QVERIFY(dialog.keepOpenOnMismatch);
        QCOMPARE(run.startBodies().size(), started ? 1 : 0);
    }

    // An empty phrase in the dialog means that accepting is enough. This reading names no main
    // company, so the first line says that it was not found, and the stock option adds a line of
    // its own.
    void withoutMovementsNeedsNoPhrase() {
        ReadingRun run;
        run.readWith(R"({"ok":true,"source_dir":"/srv/up/1","can_import_registrations":true})");
        run.answerStaging();
        run.state().setImportProfile(ImportProfile::withoutMovements);
        run.state().setImportStockQuantity(true);
        run.interaction().typedPhrases.enqueue(QString()); // "Iniciar lote" with no field
        awaitTask(run.state().confirmStartImport());

        const PhraseDialog dialog = run.interaction().phraseDialogs.first();
        QCOMPARE(
            dialog.lines,
            QStringList({"Empresa nao localizada", "Tipo: sem movimento", "Estoque inicial: sim",
                         "Sem movimento importa somente cadastros. Depois nao complemente "
                         "movimento nesse mesmo lote."}));
        QVERIFY(dialog.phrase.isEmpty());
        QVERIFY(run.interaction().companyDialogs.isEmpty()); // no candidates: nothing to resolve
        QCOMPARE(run.startBodies().size(), 1);
        // With no candidates both fields are still sent, as an empty string and an empty array, so
        // the service always receives the same shape.
        QVERIFY(run.startBodies().first()["principal_legacy_id"] == "");
        QVERIFY(run.startBodies().first()["company_resolution"] == Json::array());
        QCOMPARE(run.interaction().messages.last().title, QStringLiteral("Fase concluida"));
    }

    // A cancelled resolution stops the start and keeps the state; a confirmed one is kept even
    // when the typed confirmation is then cancelled, and travels with the batch.
    void companiesAreResolvedFirst() {
        ReadingRun run;
        run.readWith(R"({"ok":true,"source_dir":"/srv/up/1","can_import_registrations":true,
            "company_candidates": [
                {"legacy_id": "1", "name": "Matriz", "document": "111", "emitente_found": true,
                 "emitente": {"legal_name": "Matriz SA"}},
                {"legacy_id": "2", "name": "Filial", "document": "222", "emitente_found": true}]})");
        RetaguardaImportPageState &state = run.state();
        // Two candidates make the company dialog come first. Cancelling it must end the start
        // there: no phrase dialog opens and no main company is remembered.
        awaitTask(state.confirmStartImport()); // no script: the dialog is cancelled
        QCOMPARE(run.interaction().companyDialogs.size(), 1);
        QVERIFY(run.interaction().phraseDialogs.isEmpty());
        QVERIFY(!state.principalLegacyId());

        run.interaction().companyScripts.enqueue(confirmWithPrincipal("2"));
        awaitTask(state.confirmStartImport()); // confirmed, then the phrase is cancelled
        QCOMPARE(state.principalLegacyId(), std::optional<QString>("2"));
        // The resolution has one entry per candidate, not just one for the chosen main company.
        QCOMPARE(state.companyResolution().size(), std::size_t(2));
        QCOMPARE(run.interaction().phraseDialogs.size(), 1);
        QVERIFY(run.startBodies().isEmpty());

        // The next dialog starts from the kept choice.
        run.answerStaging();
        run.interaction().companyScripts.enqueue(
            [](std::shared_ptr<RetaguardaCompanyDialogModel> model) -> QCoro::Task<bool> {
                // Makes no choice of its own: it confirms only if the model already opens with
                // "2", so the batch below can start only when the earlier choice was handed to the
                // new dialog.
                co_return model->principalChoice() == u"2" && model->canConfirm();
            });
        run.interaction().typedPhrases.enqueue(QStringLiteral("NYCNLOUF FPWTXQDJEL"));
        awaitTask(state.confirmStartImport());
        QCOMPARE(run.startBodies().size(), 1);
        const Json start = run.startBodies().first();
        QVERIFY(start["principal_legacy_id"] == "2");
        QCOMPARE(start["company_resolution"].dump(), state.companyResolution().dump());
        // The entries keep the order of the candidates, so index 1 is the branch with document
        // 222.
        QVERIFY(start["company_resolution"][1]["document"] == "222");

        // A new reading forgets the resolution.
        run.readWith(mainCompanyReading);
        QVERIFY(!state.principalLegacyId());
        QVERIFY(state.companyResolution().empty());
    }

    // When registrations are not allowed, confirming returns before any dialog, so the user is not
    // asked to confirm something that cannot start.
    void noStartWithoutRegistrations() {
        ReadingRun run;
        run.readWith(R"({"ok":true,"can_import_registrations":false})");
        awaitTask(run.state().confirmStartImport());
        QVERIFY(run.interaction().phraseDialogs.isEmpty());
        QVERIFY(run.interaction().companyDialogs.isEmpty());
    }

    void filesDialogListsEveryTable() {
        ReadingRun run;
        // One table for each wording: found gives the counts, required but not found is marked as
        // obligatory, and any other is simply not found. "titulo" is a number instead of an object
        // and gets no line. The lines follow the order of the answer; sorted by key, mprod would
        // come first.
        run.readWith(R"({"ok":true,"tables":{
            "produtos":{"label":"Produtos","found":true,"active_count":5,"deleted_count":1},
            "mprod":{"label":"Mov. produtos","required":true},
            "vendedor":{"label":"Vendedores"}, "titulo": 3}})");
        awaitTask(run.state().showFilesDialog());
        QCOMPARE(run.interaction().filesDialogs.size(), 1);
        QStringList lines;
        for (const auto &line : run.interaction().filesDialogs.first().lines)
            lines << line.label + " = " + line.value;
        QCOMPARE(lines, QStringList({"Produtos = 5 ativos, 1 deletados",
                                     "Mov. produtos = obrigatorio nao encontrado",
                                     "Vendedores = nao encontrado"}));
    }
};

// The state needs an event loop for its requests but no windows, so a QCoreApplication is enough.
// The .moc include after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(RetaguardaImportPageStateTest)
#include "RetaguardaImportPageStateTest.moc"
