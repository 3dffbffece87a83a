#pragma once

#include "app/ImportMenu.h"

#include <QWidget>
#include <functional>

class HomeState;
class QLabel;

// The hub: banner, "Conectado: " line, the six import tiles in three columns and "Sair".
class ImportMenuView : public QWidget {
    Q_OBJECT

public:
    ImportMenuView(HomeState &state, std::function<void(MenuEntry)> openEntry,
                   std::function<void()> exitProgram, QWidget *parent = nullptr);
    void render();

private:
    HomeState &m_state;
    QLabel *m_connectedLine;
};
