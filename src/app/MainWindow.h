#pragma once

#include "app/ImportMenu.h"

#include <QMainWindow>
#include <memory>

class HomePage;
class QMargins;
class QSize;
class HomeState;
class HttpClient;
class QStackedWidget;
class Toast;
class WidgetInteraction;

// The size of the inside of the window as it opens on a screen with this free area (an invalid
// size: unknown), given its title bar and borders.
QSize initialWindowSize(QSize available, QMargins frame);

// The one window: a stack of full pages with the home screen at the bottom. It owns what
// every screen's operations rely on (the HTTP client and the interaction) for the whole run.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    HomePage *homePage() const { return m_home; }
    void pushPage(QWidget *page);
    void popPage();

private:
    // Opens the whole window, frame included, inside the screen's free area.
    void fitToScreen();
    void openEntry(MenuEntry entry);

    QStackedWidget *m_pages;
    Toast *m_toast;
    std::unique_ptr<WidgetInteraction> m_interaction;
    std::unique_ptr<HttpClient> m_http;
    std::shared_ptr<HomeState> m_homeState;
    HomePage *m_home;
};
