/*
 * Stacks the home screen's modes and shows the one HomeState reports. Each changed() signal runs
 * render(), which refreshes the current view before bringing it forward. The destructor marks the
 * state as not shown, so operations that resume later stay silent.
 */
#include "app/HomePage.h"

#include "app/HomeState.h"
#include "app/ImportMenuView.h"
#include "app/LoginGateView.h"
#include "app/UpdateGateView.h"

#include <QStackedLayout>

HomePage::HomePage(std::shared_ptr<HomeState> state, std::function<void(MenuEntry)> openEntry,
                   std::function<void()> exitProgram, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_openEntry(std::move(openEntry))
    , m_exitProgram(std::move(exitProgram)) {
    setObjectName(QStringLiteral("homePage"));
    m_modes = new QStackedLayout(this);
    m_updateGate = new UpdateGateView(*m_state);
    m_loginGate = new LoginGateView(*m_state);
    m_modes->addWidget(m_updateGate);
    m_modes->addWidget(m_loginGate);
    connect(m_state.get(), &HomeState::changed, this, &HomePage::render);
    // The state may have changed before this page connected to it, so draw it once now.
    render();
}

HomePage::~HomePage() {
    m_state->setShown(false);
}

void HomePage::render() {
    switch (m_state->mode()) {
    case HomeState::Mode::UpdateGate:
        m_updateGate->render();
        m_modes->setCurrentWidget(m_updateGate);
        break;
    case HomeState::Mode::LoginGate:
        m_loginGate->render();
        // Focus moves only on entering the login form. render() also runs when a login starts and
        // ends, and refocusing then would pull the cursor out of the password field.
        if (m_modes->currentWidget() != m_loginGate) {
            m_modes->setCurrentWidget(m_loginGate);
            m_loginGate->setFocus();
        }
        break;
    case HomeState::Mode::ImportMenu:
        if (!m_menu) { // the session never changes once set, so the menu is built once
            m_menu = new ImportMenuView(*m_state, m_openEntry, m_exitProgram);
            m_modes->addWidget(m_menu);
        }
        m_menu->render();
        m_modes->setCurrentWidget(m_menu);
        break;
    }
}
