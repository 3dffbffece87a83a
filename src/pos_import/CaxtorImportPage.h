#pragma once

#include "components/ScreenFrame.h"
#include "pos_import/CaxtorImportPageState.h"

#include <functional>
#include <memory>
#include <optional>

class DatabasePickerBar;
class FailedView;
class PreviewPanel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The point-of-sale import screen: title bar, the database row and, below it, the reading
// being made, its failure or the finished reading with the import choices. Renders its
// state on every change and forwards the person's actions to it. Closing the page (the
// title bar's arrow, "Voltar", the system's back action) hides the state and runs `close`;
// operations still running keep the state alive and show nothing more.
class CaxtorImportPage : public ScreenPage<CaxtorImportPageState> {
    Q_OBJECT
public:
    CaxtorImportPage(std::shared_ptr<CaxtorImportPageState> state, std::function<void()> close,
                     QWidget *parent = nullptr);

private:
    void render();

    DatabasePickerBar *m_pickerBar = nullptr;
    QStackedWidget *m_views = nullptr;
    QWidget *m_loadingView = nullptr;
    FailedView *m_failedView = nullptr;
    PreviewPanel *m_previewPanel = nullptr;
    std::optional<CaxtorImportPageState::PreviewStatus> m_shownStatus;
};
