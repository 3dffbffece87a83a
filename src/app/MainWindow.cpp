#include "app/MainWindow.h"

#include "BuildSettings.h"
#include "app/HomePage.h"
#include "app/HomeState.h"
#include "app/PlaceholderPage.h"
#include "app/Toast.h"
#include "app/WidgetInteraction.h"

#include <QCoreApplication>
#include <QStackedWidget>

MainWindow::MainWindow(HttpClient &http, QWidget *parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Trasvik Base Zelto"));
    resize(1040, 720);
    m_pages = new QStackedWidget;
    setCentralWidget(m_pages);
    m_toast = new Toast(this);
    m_interaction = std::make_unique<WidgetInteraction>(*this, *m_toast);

    HomeState::Settings settings{QString::fromUtf8(build_settings::defaultBaseUrl),
                                 QString::fromUtf8(build_settings::updateHost)};
    m_homeState = std::make_shared<HomeState>(*m_interaction, http, settings);
    m_home = new HomePage(
        m_homeState, [this](MenuEntry entry) { openEntry(entry); },
        [] { QCoreApplication::exit(0); });
    m_pages->addWidget(m_home);
    m_homeState->checkForUpdate(); // runs on; the gate shows its checking form meanwhile
}

MainWindow::~MainWindow() {
    m_homeState->setShown(false);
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
    if (!m_homeState->session())
        return;
    // Each import screen receives the session when it opens; not yet built screens show a
    // placeholder that leads back to the menu.
    for (const MenuEntryText &row : importMenuEntries) {
        if (row.entry == entry)
            pushPage(new PlaceholderPage(QString::fromUtf8(row.title), [this] { popPage(); }));
    }
}
