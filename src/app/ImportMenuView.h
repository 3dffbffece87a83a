#pragma once

#include "app/ImportMenu.h"

#include <QList>
#include <QWidget>
#include <functional>

class HomeState;
class ImportOption;
class QLabel;

// The hub: banner, "Conectado: " line, the six import tiles in three columns and "Sair".
class ImportMenuView : public QWidget {
    Q_OBJECT

public:
    ImportMenuView(HomeState &state, std::function<void(MenuEntry)> openEntry,
                   std::function<void()> exitProgram, QWidget *parent = nullptr);
    void render();

protected:
    // The arrow keys move the focus across the tiles as across a grid.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HomeState &m_state;
    QLabel *m_connectedLine;
    QList<ImportOption *> m_tiles; // in reading order, three to a row
};
