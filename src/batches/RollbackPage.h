#pragma once

#include "batches/RollbackPageState.h"
#include "components/ScreenFrame.h"

#include <QList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BatchTile;
class FailedView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The deployment administration screen, "Implantacao": the service address with "Atualizar"
// and, below it, the list of companies under deployment (loading, failed, empty or one tile per
// company). Renders its state on every change and forwards the person's actions to it.
// Leaving (the title bar's arrow, the system's back action) is always possible: it hides the
// state, so a running action ends without showing anything, and runs `close`.
class RollbackPage : public ScreenPage<RollbackPageState> {
    Q_OBJECT
public:
    RollbackPage(std::shared_ptr<RollbackPageState> state, std::function<void()> close,
                 QWidget *parent = nullptr);

private:
    QWidget *buildServiceSection();
    void render();
    void rebuildTiles();

    QPushButton *m_refreshButton = nullptr;
    QProgressBar *m_busyBar = nullptr;
    QStackedWidget *m_views = nullptr;
    QWidget *m_loadingView = nullptr;
    FailedView *m_failedView = nullptr;
    QWidget *m_emptyView = nullptr;
    QWidget *m_listView = nullptr;
    QVBoxLayout *m_tileLayout = nullptr;
    QList<BatchTile *> m_tiles;
    std::optional<std::uint64_t> m_shownGeneration; // the load whose tiles or error are shown
};
