#pragma once

#include "components/FocusKeeper.h"
#include "components/ScreenFrame.h"
#include "components/StatusViews.h"
#include "spreadsheet_import/SpreadsheetImportPageState.h"

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ValidationPanel;

// The spreadsheet import screen: title bar, then the cards "Retaguarda", "Planilha",
// "Status" (with the validation panel) and "Reverter lote de planilha" in a scrolling column.
// Renders its state on every change and forwards the person's actions to it. Closing the
// page hides the state and runs `close`; running operations keep the state alive and show
// nothing more.
class SpreadsheetImportPage : public ScreenPage<SpreadsheetImportPageState> {
    Q_OBJECT
public:
    SpreadsheetImportPage(std::shared_ptr<SpreadsheetImportPageState> state,
                          std::function<void()> close, QWidget *parent = nullptr);

private:
    QWidget *buildRetaguardaSection();
    QWidget *buildSpreadsheetSection();
    QWidget *buildStatusSection();
    QWidget *buildRollbackSection();
    void render();
    void renderState();

    QLineEdit *m_urlEdit = nullptr;
    QLineEdit *m_documentEdit = nullptr;
    QPushButton *m_productsButton = nullptr;
    QPushButton *m_customersButton = nullptr;
    QPushButton *m_templateButton = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPushButton *m_validateButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QLabel *m_fileLabel = nullptr;
    StatusPanel m_status;
    ValidationPanel *m_validationPanel = nullptr;
    std::uint64_t m_shownValidation = 0;
    QLabel *m_batchIdLabel = nullptr;
    QLineEdit *m_batchIdEdit = nullptr;
    QPushButton *m_rollbackButton = nullptr;
    FocusKeeper m_focus{*this};
};
