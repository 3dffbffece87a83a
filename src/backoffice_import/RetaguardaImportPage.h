#pragma once

#include "backoffice_import/RetaguardaImportPageState.h"
#include "components/ScreenFrame.h"

#include <functional>
#include <memory>
#include <optional>

class FailedView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RetaguardaFolderBar;
class RetaguardaPreviewPanel;

// The back-office import screen: title bar, the folder row, the service address, the process
// log and, below, no reading yet, the reading under way, its failure or the finished reading
// with the batch choices. Renders its state on every change and forwards the person's actions
// to it. Closing the page (the title bar's arrow, "Voltar", the system's back action) hides
// the state and runs `close`; operations still running keep the state alive and show nothing.
class RetaguardaImportPage : public ScreenPage<RetaguardaImportPageState> {
    Q_OBJECT
public:
    RetaguardaImportPage(std::shared_ptr<RetaguardaImportPageState> state,
                         std::function<void()> close, QWidget *parent = nullptr);

private:
    QWidget *buildServiceSection();
    QWidget *buildReadingViews();
    void render();
    void renderLog();

    RetaguardaFolderBar *m_folderBar = nullptr;
    QLineEdit *m_urlEdit = nullptr;
    QWidget *m_logPanel = nullptr;
    QPlainTextEdit *m_logView = nullptr;
    QStringList m_shownLog;
    QStackedWidget *m_views = nullptr;
    QWidget *m_noneView = nullptr;
    QWidget *m_runningView = nullptr;
    QProgressBar *m_readingBar = nullptr;
    QLabel *m_readingStatus = nullptr;
    FailedView *m_failedView = nullptr;
    RetaguardaPreviewPanel *m_previewPanel = nullptr;
    const RetaguardaPreview *m_shownReading = nullptr;
};
