#include "app/MainWindow.h"

#include "BuildSettings.h"
#include "app/HomePage.h"
#include "app/HomeState.h"
#include "app/PlaceholderPage.h"
#include "app/Toast.h"
#include "app/WidgetInteraction.h"
#include "backoffice_import/RetaguardaImportPage.h"
#include "backoffice_import/RetaguardaImportPageState.h"
#include "batches/RollbackPage.h"
#include "batches/RollbackPageState.h"
#include "components/ScreenFit.h"
#include "nfe_import/NfeImportPage.h"
#include "nfe_import/NfeImportPageState.h"
#include "pos_import/CaxtorImportPage.h"
#include "pos_import/CaxtorImportPageState.h"
#include "service/HttpClient.h"
#include "spreadsheet_import/SpreadsheetImportPage.h"
#include "spreadsheet_import/SpreadsheetImportPageState.h"

#include <QCoreApplication>
#include <QDialog>
#include <QScreen>
#include <QStackedWidget>

// Who owns what while an operation (a coroutine) is suspended:
// - The window owns the HTTP client and the WidgetInteraction for the whole run; they outlive
//   every screen and every state.
// - A screen's state is shared by its page and by its running operations (each operation
//   holds it through shared_from_this()), so an operation may outlive the page.
// - The page owns the widgets. Operations never touch widgets; they change the state, which
//   announces changed(), and they ask isShown() before any visible effect (a redraw, a dialog,
//   a notification). The page clears that flag when it closes.
// - Dialogs opened through the interaction are children of the window; an operation awaiting
//   one resumes (as if cancelled) when the dialog is destroyed (DialogAwait).
// - Destroying the HTTP client ends its pending requests with a failure, so an operation
//   awaiting an answer resumes and unwinds. ~MainWindow relies on that order.

QSize initialWindowSize(QSize available, QMargins frame) {
    const QSize preferred(1040, 720);
    if (!available.isValid())
        return preferred;
    // About 90 % of the room the screen's free area leaves inside the title bar and borders, at
    // least the size the screens are laid out for where there is room for it, never more.
    const QSize room = windowRoom(available, frame);
    return (room * 0.9).expandedTo(preferred).boundedTo(room);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Trasvik Base Zelto"));
    m_pages = new QStackedWidget;
    setCentralWidget(m_pages);
    m_toast = new Toast(this);
    m_interaction = std::make_unique<WidgetInteraction>(*this, *m_toast);
    m_http = std::make_unique<HttpClient>();

    HomeState::Settings settings{QString::fromUtf8(build_settings::defaultBaseUrl),
                                 QString::fromUtf8(build_settings::updateHost)};
    m_homeState = std::make_shared<HomeState>(*m_interaction, *m_http, settings);
    m_home = new HomePage(
        m_homeState, [this](MenuEntry entry) { openEntry(entry); },
        [] { QCoreApplication::exit(0); });
    m_pages->addWidget(m_home);
    fitToScreen();
    m_homeState->checkForUpdate(); // runs on; the gate shows its checking form meanwhile
}

MainWindow::~MainWindow() {
    // First the screens: their states stop showing anything, so whatever resumes below only
    // unwinds.
    m_homeState->setShown(false);
    while (m_pages->currentWidget() != m_home) {
        QWidget *top = m_pages->currentWidget();
        m_pages->removeWidget(top);
        delete top; // a page hides its state when destroyed
    }
    // Then the dialogs: operations awaiting one resume as if it had been cancelled, while the
    // client and the interaction still exist.
    for (QDialog *dialog : findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        delete dialog;
    // Then the client: pending requests end with a failure and their operations unwind.
    m_http.reset();
    // The interaction goes with the members; nothing awaits it any more.
}

void MainWindow::fitToScreen() {
    QScreen *shownOn = screen();
    if (!shownOn) {
        resize(initialWindowSize(QSize(), {}));
        return;
    }
    // The native window exists from here on, so its title bar and borders are known where the
    // platform knows them before the window appears (Windows).
    create();
    const QRect available = shownOn->availableGeometry();
    const QMargins frame = windowFrame(*this);
    const QSize inside = initialWindowSize(available.size(), frame);
    // The pages scroll: the window's minimum never holds it larger than the screen.
    setMinimumSize(minimumSizeHint().boundedTo(inside));
    resize(inside);
    const QSize outer = inside.grownBy(frame);
    move(available.left() + (available.width() - outer.width()) / 2,
         available.top() + (available.height() - outer.height()) / 2);
}

void MainWindow::pushPage(QWidget *page) {
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

void MainWindow::popPage() {
    QWidget *top = m_pages->currentWidget();
    if (top == m_home)
        return;
    m_pages->removeWidget(top);
    top->deleteLater();
    m_pages->setCurrentIndex(m_pages->count() - 1);
}

void MainWindow::openEntry(MenuEntry entry) {
    const auto &session = m_homeState->session();
    if (!session)
        return;
    // Each import screen receives the session when it opens.
    if (entry == MenuEntry::Caxtor) {
        auto state = std::make_shared<CaxtorImportPageState>(*m_interaction, *m_http, *session);
        pushPage(new CaxtorImportPage(state, [this] { popPage(); }));
        state->loadInitialPreview(); // runs on; the page shows the reading under way
        return;
    }
    if (entry == MenuEntry::Retaguarda) {
        auto state = std::make_shared<RetaguardaImportPageState>(*m_interaction, *m_http, *session);
        pushPage(new RetaguardaImportPage(state, [this] { popPage(); }));
        return;
    }
    if (entry == MenuEntry::Spreadsheet) {
        auto state =
            std::make_shared<SpreadsheetImportPageState>(*m_interaction, *m_http, *session);
        pushPage(new SpreadsheetImportPage(state, [this] { popPage(); }));
        return;
    }
    if (entry == MenuEntry::Rollback) {
        auto state = std::make_shared<RollbackPageState>(*m_interaction, *m_http, *session);
        pushPage(new RollbackPage(state, [this] { popPage(); }));
        state->reloadBatches(); // runs on; the page shows the list loading
        return;
    }
    if (entry == MenuEntry::Nfe) {
        auto state = std::make_shared<NfeImportPageState>(*m_interaction, *m_http, *session);
        pushPage(new NfeImportPage(state, [this] { popPage(); }));
        return;
    }
    // Screens not built yet show a placeholder that leads back to the menu.
    for (const MenuEntryText &row : importMenuEntries) {
        if (row.entry == entry)
            pushPage(new PlaceholderPage(QString::fromUtf8(row.title), [this] { popPage(); }));
    }
}
