#pragma once

#include "components/FocusKeeper.h"
#include "components/ScreenFrame.h"
#include "components/StatusViews.h"
#include "nfe_import/NfeImportPageState.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class ScanSummaryView;

// The NF-e import screen: title bar and, in a scrolling centred column, the cards
// "Retaguarda", "Origem NF-e", "Status" and "Lote". Renders its state on every change and
// forwards the person's actions to it. Closing the page (the title bar's arrow, the system's
// back action) hides the state and runs `close`; a request still running keeps the state
// alive and shows nothing more.
class NfeImportPage : public ScreenPage<NfeImportPageState> {
    Q_OBJECT
public:
    NfeImportPage(std::shared_ptr<NfeImportPageState> state, std::function<void()> close,
                  QWidget *parent = nullptr);

private:
    QWidget *buildRetaguardaCard();
    QWidget *buildSourceCard();
    QWidget *buildStatusCard();
    QWidget *buildBatchCard();
    void render();
    void renderState();

    QLineEdit *m_urlEdit = nullptr;
    QLineEdit *m_documentEdit = nullptr;
    QPushButton *m_productsChip = nullptr;
    QPushButton *m_participantsChip = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_importButton = nullptr;
    StatusPanel m_status;
    ScanSummaryView *m_summary = nullptr;
    QLabel *m_batchLabel = nullptr;
    QLineEdit *m_batchEdit = nullptr;
    QPushButton *m_rollbackButton = nullptr;
    QPushButton *m_finalizeButton = nullptr;
    FocusKeeper m_focus{*this};
};
