/*
 * Declares a page that keeps a share of its state, so the reference from state() holds at least as
 * long as the page.
 */
#pragma once

#include "app/ImportMenu.h"

#include <QWidget>
#include <functional>
#include <memory>

class HomeState;
class ImportMenuView;
class LoginGateView;
class QStackedLayout;
class UpdateGateView;

// The home screen: shows the mode its state is in and forwards the person's actions.
class HomePage : public QWidget {
    Q_OBJECT

public:
    // Both callbacks are stored because the menu view that needs them is built later, in render().
    HomePage(std::shared_ptr<HomeState> state, std::function<void(MenuEntry)> openEntry,
             std::function<void()> exitProgram, QWidget *parent = nullptr);
    ~HomePage() override;

    HomeState &state() { return *m_state; }

private:
    void render();

    std::shared_ptr<HomeState> m_state;
    QStackedLayout *m_modes;
    UpdateGateView *m_updateGate;
    LoginGateView *m_loginGate;
    // Null until render() first meets the ImportMenu mode.
    ImportMenuView *m_menu = nullptr;
    std::function<void(MenuEntry)> m_openEntry;
    std::function<void()> m_exitProgram;
};
