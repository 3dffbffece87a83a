#pragma once

#include "components/PreviewButtonRow.h"

#include <QWidget>
#include <functional>

class RetaguardaImportPageState;
class FlowLayout;
class ProfileSelector;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The service's reading of the folder with the import choices: main company, branches, counts
// with "Ver arquivos", warnings and blockers, the import type with the initial-stock option and
// the status line, and the row with "Voltar" and "Iniciar lote". Built once; showReading()
// rebuilds the parts that belong to one reading (not "Ver arquivos") and render() follows the
// state.
class RetaguardaPreviewPanel : public QWidget {
    Q_OBJECT
public:
    RetaguardaPreviewPanel(RetaguardaImportPageState &state, std::function<void()> back,
                           QWidget *parent = nullptr);

    void showReading();
    void render();

private:
    QWidget *buildCountsSection();
    QWidget *buildProfileSection();
    QWidget *buildButtonRow();

    RetaguardaImportPageState &m_state;
    std::function<void()> m_back;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_readingParts = nullptr; // main company and branches
    FlowLayout *m_countTiles = nullptr;
    QVBoxLayout *m_notices = nullptr; // warnings and blockers
    ProfileSelector *m_profileSelector = nullptr;
    QWidget *m_stockOption = nullptr;
    QCheckBox *m_stockCheckBox = nullptr;
    QLabel *m_statusLine = nullptr;
    PreviewButtonRow m_buttons;
};
