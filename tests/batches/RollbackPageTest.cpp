/*
 * Drives the rollback page's real widgets against an HTTP server in the test process that replies
 * from a queue of prepared answers. A test queues its answers first, then builds a Screen, which
 * joins the page, the state it shares, a recording interaction and an HTTP client. From there it
 * acts through the state or by clicking a button, waits for the task or polls the view, and reads
 * back labels, enabled flags and the requests received. Widgets are found by object name, so
 * renaming one in the page breaks these tests.
 */
#include "batches/RollbackPage.h"
#include "service/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"
#include "support/SpokenName.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using test_support::spokenName;
using Answer = ScriptedHttpServer::Answer;

namespace {

// The two items differ in what decides the buttons: batch 7 is rolled back but its session is
// still "implantacao", while batch 9 is completed with session "finalizada". The tags in the first
// company's name let a test see that names are not rendered as markup.
const QByteArray twoCompanies = R"({"ok":true,"items":[
    {"id":7,"company_id":12,"source_type":"caxtor","company_name":"Mercado <b>Sul</b>",
     "company_document":"00000000000191","status":"rolled_back","rollback_status":"completed",
     "import_session_status":"implantacao","created_at":"2024-05-01 10:00:00"},
    {"id":9,"company_id":13,"source_type":"planilha","company_document":"13",
     "status":"completed","import_session_status":"finalizada"}]})";

// Members are destroyed from last to first, so the page goes before this object's hold on the
// state, and both go before the client and interaction they were built on. Keep that order when
// adding members.
struct Screen {
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<RollbackPageState> state;
    std::unique_ptr<RollbackPage> page;
    int closed = 0;

    explicit Screen(const QString &url) {
        state = std::make_shared<RollbackPageState>(
            interaction, http, TrasvikSession{url, QStringLiteral("tok"), QStringLiteral("Ana")});
        // The callback captures this object's address, so a Screen has to stay where it was built.
        page = std::make_unique<RollbackPage>(state, [this] { ++closed; });
        page->resize(900, 600);
        // isVisible() is true only for a widget whose ancestors are shown too, so the busy bar
        // checks need a shown page.
        page->show();
    }

    // Gives null when no child has that name and type; the callers use the result directly, so a
    // wrong name ends in a crash rather than a failed comparison.
    template <typename T = QWidget> T *find(const QString &name) const {
        return page->findChild<T *>(name);
    }
    QString shownView() const {
        return find<QStackedWidget>(QStringLiteral("listViews"))->currentWidget()->objectName();
    }
    // Collects tile by tile, which leaves out the page's own buttons such as "refreshButton".
    QList<QPushButton *> tileButtons() const {
        QList<QPushButton *> out;
        for (QWidget *tile : page->findChildren<QWidget *>(QStringLiteral("batchTile")))
            out << tile->findChildren<QPushButton *>();
        return out;
    }
};

} // namespace

class RollbackPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheServiceAndOneTilePerCompany() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, twoCompanies));
        Screen screen(server.origin());
        QCOMPARE(screen.find<QLabel>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("Implantacao"));
        auto *url = screen.find<QLineEdit>(QStringLiteral("urlField"));
        QVERIFY(url->isReadOnly());
        QCOMPARE(url->text(), server.origin());
        QCOMPARE(spokenName(url), QStringLiteral("URL"));
        QCOMPARE(screen.find<QLabel>(QStringLiteral("connectedUser"))->text(),
                 QStringLiteral("Conectado: Ana"));

        awaitTask(screen.state->reloadBatches());
        QCOMPARE(screen.shownView(), QStringLiteral("batchList"));
        const auto tiles = screen.page->findChildren<QWidget *>(QStringLiteral("batchTile"));
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles[0]->findChild<QLabel *>(QStringLiteral("batchTitle"))->text(),
                 QStringLiteral("Empresa #12 - caxtor"));
        auto *detail = tiles[0]->findChild<QLabel *>(QStringLiteral("batchDetail"));
        QCOMPARE(detail->textFormat(), Qt::PlainText);
        // The first item gives this line its name, its document and the 7 in "lote #7", and the
        // tags of the name stay visible.
        QCOMPARE(detail->toolTip(), QStringLiteral("Mercado <b>Sul</b> | 00000000000191 | "
                                                   "implantacao aberta | ultimo lote #7 excluido"));
        QCOMPARE(tiles[0]->findChild<QLabel *>(QStringLiteral("batchCreatedAt"))->text(),
                 QStringLiteral("2024-05-01 10:00:00"));
        QCOMPARE(tiles[1]->findChild<QLabel *>(QStringLiteral("batchTitle"))->text(),
                 QStringLiteral("Empresa #13 - planilha"));

        // Only an open deployment can be finalized or cleaned.
        const auto buttonsOf = [](QWidget *tile) { return tile->findChildren<QPushButton *>(); };
        QCOMPARE(buttonsOf(tiles[0]).size(), 2);
        QCOMPARE(spokenName(buttonsOf(tiles[0])[0]), QStringLiteral("Finalizar"));
        QCOMPARE(spokenName(buttonsOf(tiles[0])[1]), QStringLiteral("Limpar empresa"));
        // A rolled-back batch does not switch the buttons off: the session status of the company
        // decides.
        for (QPushButton *button : buttonsOf(tiles[0]))
            QVERIFY(button->isEnabled());
        for (QPushButton *button : buttonsOf(tiles[1]))
            QVERIFY(!button->isEnabled());
        QVERIFY(screen.find<QPushButton>(QStringLiteral("refreshButton"))->isEnabled());
        QVERIFY(!screen.find(QStringLiteral("busyBar"))->isVisible());
    }

    // While an action runs, "Atualizar" and every tile's buttons are off and the thin bar
    // shows; leaving stays possible and ends the action silently.
    void busyDisablesTheActionsButNotLeaving() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, twoCompanies));
        // The one second delay keeps the finalize request open while the checks below look at the
        // busy page.
        server.enqueue(Answer::json(200, R"({"ok":true})").delayedBy(std::chrono::seconds(1)));
        Screen screen(server.origin());
        awaitTask(screen.state->reloadBatches());

        // The task is kept, not awaited: it has already run up to its first wait when the call
        // returns, so busy() can be checked without turning the event loop.
        auto running = screen.state->finalizeCompanyImport(screen.state->batches().first(),
                                                           QStringLiteral("FINALIZAR"));
        QVERIFY(screen.state->busy());
        QVERIFY(screen.find(QStringLiteral("busyBar"))->isVisible());
        QVERIFY(!screen.find<QPushButton>(QStringLiteral("refreshButton"))->isEnabled());
        for (QPushButton *button : screen.tileButtons())
            QVERIFY(!button->isEnabled());

        screen.find<QToolButton>(QStringLiteral("titleBackButton"))->click();
        QCOMPARE(screen.closed, 1);
        QVERIFY(!screen.state->isShown());
        // The late answer has to be handled before the next checks, or an empty notification list
        // would prove nothing.
        awaitTask(std::move(running));
        QVERIFY(screen.interaction.notifications.isEmpty());
        // The list and the finalize; after leaving, no reload is sent.
        QCOMPARE(server.requests().size(), 2);
    }

    void listViews_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("view");
        QTest::newRow("failed") << 500 << QByteArray(R"({"ok":false})") << "failedView";
        QTest::newRow("empty") << 200 << QByteArray(R"({"ok":true})") << "emptyView";
        // An item with company_id 0 gets no tile, so a list holding just that item counts as
        // empty.
        QTest::newRow("nothing listed")
            << 200 << QByteArray(R"({"ok":true,"items":[{"company_id":0}]})") << "emptyView";
    }
    void listViews() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, view);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(status, body));
        // Answers the click further down; the 300 ms leave time to see the loading view before the
        // tiles replace it.
        server.enqueue(Answer::json(200, twoCompanies).delayedBy(std::chrono::milliseconds(300)));
        Screen screen(server.origin());
        QCOMPARE(screen.shownView(), QStringLiteral("loadingView"));
        awaitTask(screen.state->reloadBatches());
        QCOMPARE(screen.shownView(), view);

        QPushButton *retry = nullptr;
        // The failed view brings its own retry button, while the empty view relies on the page's
        // refresh button.
        if (view == u"failedView") {
            QCOMPARE(screen.find<QLabel>(QStringLiteral("errorText"))->text(),
                     QStringLiteral("Exception: Falha ao listar lotes"));
            retry = screen.find<QPushButton>(QStringLiteral("retryButton"));
        } else {
            QCOMPARE(screen.find<QLabel>(QStringLiteral("emptyText"))->text(),
                     QStringLiteral("Nenhuma empresa em implantacao encontrada."));
            retry = screen.find<QPushButton>(QStringLiteral("refreshButton"));
        }
        // A new load shows the loading state until it ends.
        retry->click();
        QCOMPARE(screen.shownView(), QStringLiteral("loadingView"));
        // A click hands back no task to await, so the view is polled until the tiles are there.
        QTRY_COMPARE(screen.shownView(), QStringLiteral("batchList"));
        QCOMPARE(screen.page->findChildren<QWidget *>(QStringLiteral("batchTile")).size(), 2);
    }
};

QTEST_MAIN(RollbackPageTest)
#include "RollbackPageTest.moc"
