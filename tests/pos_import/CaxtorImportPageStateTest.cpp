/*
 * Checks the state object behind the import page: what it shows before, during and after a
 * database is read, and when it lets an import start. A CaxtorFixture supplies a temporary
 * database, a CaxtorScreen builds the state over it, and awaitTask runs the returned tasks to
 * their end. The screen's interaction object records the dialogs asked for and replays the answers
 * a test has queued, so answers must be queued before the call that consumes them. Where an import
 * could send something, a ScriptedHttpServer counts the requests.
 */
#include "CaxtorImportTestSupport.h"
#include "pos_import/CaxtorPaths.h"
#include "support/AwaitTask.h"
#include "support/DocumentsFolder.h"
#include "support/ScriptedHttpServer.h"

#include <QDir>
#include <QTest>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;
using Status = CaxtorImportPageState::PreviewStatus;

// QFETCH and addColumn carry the import type through QVariant, so the type has to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(ImportProfile)

class CaxtorImportPageStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithSessionFieldsAndReadsTheDefaultPath() {
        CaxtorFixture db;
        addOneOfEach(db);
        CaxtorScreen screen(db.path(), QStringLiteral("https://retaguarda.example.com/"),
                            QStringLiteral("tok-1"));
        CaxtorImportPageState &state = *screen.state;
        QCOMPARE(state.sourceFile(), db.path());
        QCOMPARE(state.retaguardaUrl(), QStringLiteral("https://retaguarda.example.com/"));
        QCOMPARE(state.retaguardaToken(), QStringLiteral("tok-1"));
        QCOMPARE(state.importProfile(), ImportProfile::withMovements);
        QVERIFY(state.importStockQuantity());
        QVERIFY(!state.importing());
        QVERIFY(!state.batchId());
        QCOMPARE(state.startButtonText(), QStringLiteral("Iniciar importacao"));
        QVERIFY(state.canGoBack());

        // Connected before the reading starts, so that the switch to Loading is recorded along
        // with the final status.
        QList<Status> shown;
        connect(&state, &CaxtorImportPageState::changed, this,
                [&] { shown << state.previewStatus(); });
        // The URL, the token and the source path are already set here; what still holds the start
        // back is the preview that has not been read.
        QVERIFY(!state.canStart());
        awaitTask(state.loadInitialPreview());
        // Two signals for one successful reading: one when it begins, one when its result is in.
        // An extra signal would lengthen the list and fail the comparison.
        QCOMPARE(shown, QList<Status>({Status::Loading, Status::Ready}));
        QCOMPARE(state.previewStatus(), Status::Ready);
        QCOMPARE(state.preview()->company.trade_name, std::string("Mercado Exemplo"));
        // Ten is the number of entries in the counts object, the same ten that the start request
        // sends as its counts.
        QCOMPARE(state.preview()->counts.size(), std::size_t(10));
        QVERIFY(state.canStart());
    }

    void missingDatabaseShowsTheReaderText() {
        // The parent folder is not created, so the reading fails on a missing file. The error text
        // ends in this path exactly as it was given.
        const QString path = QDir::temp().filePath(QStringLiteral("nao-existe/vorsk_db.db"));
        CaxtorScreen screen(path);
        awaitTask(screen.state->loadInitialPreview());
        QCOMPARE(screen.state->previewStatus(), Status::Failed);
        QCOMPARE(screen.state->previewError(),
                 QStringLiteral("Exception: Base CAXTOR nao encontrada em ") + path);
        QVERIFY(!screen.state->preview());
        QVERIFY(!screen.state->canStart());
    }

    // On Windows the default is an absolute path on drive C; elsewhere it is a relative one, so it
    // depends on the working directory of the process.
    void defaultPaths() {
#ifdef Q_OS_WIN
        QCOMPARE(CaxtorPaths::defaultDatabaseFile(),
                 QStringLiteral("C:\\IMPORTACOES\\CAXTOR\\vorsk_db.db"));
        QCOMPARE(CaxtorPaths::defaultDatabaseFolder(), QStringLiteral("C:\\IMPORTACOES\\CAXTOR"));
#else
        QCOMPARE(CaxtorPaths::defaultDatabaseFile(),
                 QStringLiteral("IMPORTACOES/CAXTOR/vorsk_db.db"));
        QCOMPARE(CaxtorPaths::defaultDatabaseFolder(), QStringLiteral("IMPORTACOES/CAXTOR"));
#endif
        // A settings object built with no arguments takes its source file from the same function,
        // so the two cannot drift apart unnoticed.
        QCOMPARE(CaxtorImportSettings().defaultSourceFile, CaxtorPaths::defaultDatabaseFile());
    }

    // The type selector changes the stock option's line and the note, never the option.
    void typeTexts_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<bool>("optionEnabled");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("note");
        QTest::newRow("with") << ImportProfile::withMovements << false
                              << "Desativado com movimento: entradas, vendas e ajustes alimentam "
                                 "o estoque."
                              << "Importa cadastros, entradas, vendas, caixa, financeiro, XMLs e "
                                 "movimentos.";
        QTest::newRow("without") << ImportProfile::withoutMovements << true
                                 << "Cria inventario inicial para lastrear o saldo quando nao "
                                    "houver movimentos."
                                 << "Importa cadastros/configuracoes. Vendas, entradas, caixa, "
                                    "financeiro e XMLs operacionais ficam fora.";
    }
    void typeTexts() {
        QFETCH(ImportProfile, profile);
        QFETCH(bool, optionEnabled);
        QFETCH(QString, hint);
        QFETCH(QString, note);
        // The database is never opened in this test: the texts depend on the selected type alone,
        // so the file name need not lead anywhere.
        CaxtorScreen screen(QStringLiteral("x.db"));
        // Switched off before the type is set. If choosing a type turned the option back on, the
        // last check of this test would see it, even in the row where the option itself is
        // disabled.
        screen.state->setImportStockQuantity(false);
        screen.state->setImportProfile(profile);
        QCOMPARE(screen.state->stockOptionEnabled(), optionEnabled);
        QCOMPARE(screen.state->stockOptionHint(), hint);
        QCOMPARE(screen.state->profileNote(), note);
        QVERIFY(!screen.state->importStockQuantity());
    }

    // The slash belongs to the pair: it appears when city and state are both filled, and a lone
    // value or an empty pair comes out without it.
    void cityState_data() {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both") << "Curitiba"
                              << "PR"
                              << "Curitiba/PR";
        QTest::newRow("city only") << "Curitiba"
                                   << ""
                                   << "Curitiba";
        QTest::newRow("state only") << ""
                                    << "PR"
                                    << "PR";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void cityState() {
        QFETCH(QString, city);
        QFETCH(QString, uf);
        QFETCH(QString, shown);
        CaxtorFixture db;
        // The company points at city 1 through id_cidade, which is how the preview finds the two
        // values. Both placeholders are filled in one arg call, so text from the first value is
        // not searched for the second placeholder.
        db.exec(QStringLiteral("INSERT INTO cidade VALUES (1, '%1', '%2'); INSERT INTO "
                               "dados_empresa (id_dados_empresa, razao_social, id_cidade) VALUES "
                               "(1, 'Empresa', 1);")
                    .arg(city, uf));
        CaxtorScreen screen(db.path());
        awaitTask(screen.state->loadInitialPreview());
        QCOMPARE(screen.state->cityState(), shown);
    }

    // The dialog names the company, the type and the option (for either type), and runs
    // nothing when cancelled.
    void confirmation_data() {
        QTest::addColumn<QString>("tradeName");
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<bool>("stockOption");
        QTest::addColumn<QStringList>("firstLines");
        QTest::newRow("defaults") << "Mercado Exemplo" << ImportProfile::withMovements << true
                                  << QStringList{"Mercado Exemplo", "Tipo: com movimento",
                                                 "Importar estoque: sim"};
        // With an empty trade name the dialog falls back to the legal name that addCompany()
        // stored, here Mercado Exemplo Ltda.
        QTest::newRow("legal name, without, no stock")
            << "" << ImportProfile::withoutMovements << false
            << QStringList{"Mercado Exemplo Ltda", "Tipo: sem movimento", "Importar estoque: nao"};
    }
    void confirmation() {
        QFETCH(QString, tradeName);
        QFETCH(ImportProfile, profile);
        QFETCH(bool, stockOption);
        QFETCH(QStringList, firstLines);
        CaxtorFixture db;
        db.addCompany();
        db.exec(QStringLiteral("UPDATE dados_empresa SET nome = '%1'").arg(tradeName));
        ScriptedHttpServer server;
        CaxtorScreen screen(db.path(), server.origin());
        // The preview has to be in before the dialog is asked for, since the company name on its
        // first line comes from there.
        awaitTask(screen.state->loadInitialPreview());
        screen.state->setImportProfile(profile);
        screen.state->setImportStockQuantity(stockOption);

        awaitTask(screen.state->confirmStartImport()); // no scripted answer: cancelled
        QCOMPARE(screen.interaction.confirmations.size(), 1);
        const ConfirmDialog &dialog = screen.interaction.confirmations.first();
        QCOMPARE(dialog.title, QStringLiteral("Iniciar importacao?"));
        // The warning about not closing the program comes last and is the same for both rows; only
        // the three lines before it vary.
        QCOMPARE(dialog.lines,
                 firstLines + QStringList{"Depois de iniciar, nao feche o trasvik e nao desligue "
                                          "o computador ate a conclusao."});
        QCOMPARE(dialog.cancelText, QStringLiteral("Cancelar"));
        QCOMPARE(dialog.acceptText, QStringLiteral("Comecar agora"));
        QCOMPARE(dialog.acceptIcon, AcceptIcon::Play);
        // A cancelled dialog must leave no trace: neither a progress dialog nor a request to the
        // server.
        QCOMPARE(screen.interaction.progressOpened, 0);
        QCOMPARE(server.requests().size(), 0);
    }

    // "Comecar agora" runs the import; a new reading afterwards forgets its batch.
    void confirmedImportThenReloadClearsTheBatch() {
        CaxtorFixture db;
        db.addCompany();
        CaxtorFixture other;
        other.addCompany();
        other.exec(QStringLiteral("UPDATE dados_empresa SET nome = 'Outra Loja'"));
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok":true,"batch_id":9})"));
        // With only a company in the database the run sends four requests: the start answered
        // above, then tax groups, catalogs and the completion, which take these three.
        for (int i = 0; i < 3; ++i)
            server.enqueue(Answer::json(200, R"({"ok":true})"));
        CaxtorScreen screen(db.path(), server.origin());
        CaxtorImportPageState &state = *screen.state;
        awaitTask(state.loadInitialPreview());
        // Accepts the next confirmation. With an empty queue the dialog counts as cancelled and
        // the import would not run.
        screen.interaction.confirmAnswers.enqueue(true);
        awaitTask(state.confirmStartImport());
        QCOMPARE(server.requests().size(), 4);
        QCOMPARE(state.batchId(), std::optional<std::int64_t>(9));

        int changes = 0;
        connect(&state, &CaxtorImportPageState::changed, this, [&] {
            ++changes;
            if (changes == 1) { // one update: new reading under way and the batch forgotten
                QCOMPARE(state.previewStatus(), Status::Loading);
                QVERIFY(!state.batchId());
            }
        });
        awaitTask(state.reloadCurrentPath());
        // One signal for the start of the reading and one for its result. Clearing the batch in a
        // signal of its own would make three and would show the old batch beside the new reading
        // for a moment.
        QCOMPARE(changes, 2);
        QCOMPARE(state.previewStatus(), Status::Ready);

        // Picking a file both replaces the path, shown with native separators, and reads the new
        // database, which the changed trade name proves.
        screen.interaction.fileAnswers.enqueue(other.path());
        awaitTask(state.pickDatabaseFile());
        QCOMPARE(state.sourceFile(), QDir::toNativeSeparators(other.path()));
        QCOMPARE(state.preview()->company.trade_name, std::string("Outra Loja"));
    }

    // "Comecar agora" asked for again while the run is past its first stage (only the progress
    // dialog stands in the way then) starts nothing.
    void importAskedAgainWhileItRunsStartsNothing() {
        CaxtorFixture db;
        db.addCompany();
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok":true,"batch_id":9})"));
        // The 50 ms delays keep the run alive after its start request, leaving time to ask for a
        // second import while the first still has stages to send.
        for (int i = 0; i < 3; ++i)
            server.enqueue(
                Answer::json(200, R"({"ok":true})").delayedBy(std::chrono::milliseconds(50)));
        CaxtorScreen screen(db.path(), server.origin());
        CaxtorImportPageState &state = *screen.state;
        awaitTask(state.loadInitialPreview());
        screen.interaction.confirmAnswers.enqueue(true);
        // A second acceptance is queued although no second dialog is expected: were it shown, it
        // would be accepted and the request count would rise above four.
        screen.interaction.confirmAnswers.enqueue(true);
        auto first = state.confirmStartImport();
        // A batch number together with importing() false marks the moment the start request is
        // over and the later stages are running. At this point importing() alone no longer holds
        // back a second start.
        QTRY_VERIFY(state.batchId() && !state.importing());
        awaitTask(state.confirmStartImport());
        awaitTask(std::move(first));
        QCOMPARE(server.requests().size(), 4);
        QCOMPARE(screen.interaction.confirmations.size(), 1);
    }

    // A cancelled pick changes nothing; the dialog starts in the default folder only when
    // that folder exists.
    void pickCancelled_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("folder exists") << true;
        QTest::newRow("folder missing") << false;
    }
    void pickCancelled() {
        QFETCH(bool, folderExists);
        CaxtorFixture db;
        db.addCompany();
        // The missing folder is a path below the fixture's own folder that nothing creates, so the
        // two rows differ only in whether the folder exists.
        const QString folder =
            folderExists ? db.folder() : db.folder() + QStringLiteral("/IMPORTACOES/CAXTOR");
        CaxtorScreen screen(db.path(), {}, QStringLiteral("t"), folder);
        awaitTask(screen.state->loadInitialPreview());
        // Counting starts after the preview, so its own two signals stay out and a cancelled pick
        // has to leave the count at zero.
        int changes = 0;
        connect(screen.state.get(), &CaxtorImportPageState::changed, this, [&] { ++changes; });

        awaitTask(screen.state->pickDatabaseFile());
        QCOMPARE(screen.interaction.filePicks.size(), 1);
        const auto &pick = screen.interaction.filePicks.first();
        QCOMPARE(pick.initialFolder, folderExists ? folder : test_support::documentsFolder());
        // Guards against the fallback being the working directory, which could be wherever the
        // program was launched from.
        QVERIFY(pick.initialFolder != QDir::currentPath());
        QCOMPARE(pick.filter.label, QStringLiteral("Banco SQLite"));
        QCOMPARE(pick.filter.extensions, QStringList({"db", "sqlite", "sqlite3"}));
        QCOMPARE(changes, 0);
        QCOMPARE(screen.state->sourceFile(), db.path());
        QCOMPARE(screen.state->previewStatus(), Status::Ready);
    }

    // A reading replaced by a newer one is dropped whenever it finishes. The replaced
    // reading here has a database to read; its replacement fails at once, so the older one
    // usually finishes last.
    void onlyTheNewestReadingIsShown() {
        CaxtorFixture db;
        addOneOfEach(db);
        const QString missing = db.folder() + QStringLiteral("/outra.db");
        CaxtorScreen screen(db.path());
        CaxtorImportPageState &state = *screen.state;
        // Which of the two readings finishes first is up to scheduling, so the same race is run
        // five times.
        for (int round = 0; round < 5; ++round) {
            // The task is held, not awaited, so this reading is still open when the pick below
            // starts the one that replaces it.
            auto older = state.reloadCurrentPath();
            screen.interaction.fileAnswers.enqueue(missing);
            auto newer = state.pickDatabaseFile();
            // Both tasks are awaited before checking, so the replaced reading has had its chance
            // to overwrite the newer result. Checking after the first one alone could pass too
            // early.
            awaitTask(std::move(newer));
            awaitTask(std::move(older));
            QCOMPARE(state.previewStatus(), Status::Failed);
            QVERIFY(state.previewError().endsWith(QDir::toNativeSeparators(missing)));
            QVERIFY(!state.preview());
            // Back to the database for the next round.
            screen.interaction.fileAnswers.enqueue(db.path());
            // Also puts the status back to Ready, so that the Failed seen in the next round comes
            // from that round's own pick.
            awaitTask(state.pickDatabaseFile());
            QCOMPARE(state.previewStatus(), Status::Ready);
        }
    }

    void closedScreenDropsTheReading() {
        CaxtorFixture db;
        db.addCompany();
        CaxtorScreen screen(db.path());
        int changes = 0;
        connect(screen.state.get(), &CaxtorImportPageState::changed, this, [&] {
            ++changes;
            screen.state->setShown(false); // the page closes as the reading starts
        });
        awaitTask(screen.state->loadInitialPreview());
        QCOMPARE(changes, 1); // only the start of the reading
        // The result is dropped rather than applied late: the status stays as it was when the
        // screen closed, and no second signal follows.
        QCOMPARE(screen.state->previewStatus(), Status::Loading);
    }
};

// Runs the slots under a QCoreApplication, which gives the tasks an event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(CaxtorImportPageStateTest)
#include "CaxtorImportPageStateTest.moc"
