/*
 * Builds the widgets of the deployment screen once and afterwards only brings them in line with
 * RollbackPageState. Clicks call the state's operations, the state emits changed(), and render
 * reads everything again; no result returns to the page directly. The list generation decides
 * whether tiles are built anew or merely switched on and off. Tiles and batches are paired by
 * index, so both must keep the same order.
 */
#include "batches/RollbackPage.h"

#include "batches/BatchTile.h"
#include "components/ActivityBar.h"
#include "components/ButtonLook.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/ErrorPanel.h"
#include "components/Icons.h"
#include "components/LoadingPanel.h"
#include "components/PageTitleBar.h"
#include "components/PlainText.h"
#include "components/ScrollStop.h"
#include "components/Section.h"
#include "components/StatusViews.h"
#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using ListStatus = RollbackPageState::ListStatus;

// The state moves into the base class, so the body reads it through m_state. The widgets render
// touches, among them the refresh button made in buildServiceSection, must exist before the first
// render at the end.
RollbackPage::RollbackPage(std::shared_ptr<RollbackPageState> state, std::function<void()> close,
                           QWidget *parent)
    : ScreenPage(QStringLiteral("Implantacao"), std::move(state), std::move(close), parent) {
    setObjectName(QStringLiteral("rollbackPage"));

    m_busyBar = ActivityBar::thin(QStringLiteral("busyBar"));

    m_loadingView = loadingView(QStringLiteral("loadingBar"));
    // Failed: the error card, rebuilt for every failed load.
    m_failedView = new FailedView;

    m_emptyView = new QWidget;
    m_emptyView->setObjectName(QStringLiteral("emptyView"));
    auto *emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(
        new Section(QStringLiteral("Empresas em implantacao"),
                    text_style::label(QStringLiteral("Nenhuma empresa em implantacao encontrada."),
                                      QStringLiteral("emptyText"))));
    emptyLayout->addStretch(1);

    // The tiles, in a scrolling column.
    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("batchTiles"));
    m_tileLayout = new QVBoxLayout(tiles);
    m_tileLayout->setContentsMargins(0, 0, 0, 0);
    m_tileLayout->setSpacing(8);
    // The stretch stays the last item of the layout and takes the spare height, which keeps a
    // short list of tiles at the top.
    m_tileLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("batchList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(tiles);
    // The tiles of finalised companies have no buttons on to bring them into view.
    scroll_stop::make(scroll, QStringLiteral("Empresas em implantacao"));
    // The stack shows the scroll area, not the inner tiles widget, so this is the pointer render
    // has to switch to.
    m_listView = scroll;

    m_views = new QStackedWidget;
    m_views->setObjectName(QStringLiteral("listViews"));
    m_views->addWidget(m_loadingView);
    m_views->addWidget(m_failedView);
    m_views->addWidget(m_emptyView);
    m_views->addWidget(m_listView);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(14);
    columnLayout->addWidget(buildServiceSection());
    columnLayout->addWidget(m_busyBar);
    m_views->setMinimumHeight(remainingHeightMinimum);
    columnLayout->addWidget(m_views, 1);
    setContent(column, {980});

    // The signal reports later changes only, so render is also called once by hand to show the
    // present state. Having the page as receiver ends the connection with the page, which matters
    // because a running operation can keep the state alive longer.
    connect(m_state.get(), &RollbackPageState::changed, this, &RollbackPage::render);
    render();
}

QWidget *RollbackPage::buildServiceSection() {
    auto *content = new QWidget;

    auto *urlLabel = new QLabel(QStringLiteral("URL"));
    // The address and the user name are constant in the state, so they are read once here and
    // render leaves them alone.
    auto *urlField = new QLineEdit(m_state->urlText());
    urlField->setObjectName(QStringLiteral("urlField"));
    urlField->setReadOnly(true);
    urlLabel->setBuddy(urlField);

    m_refreshButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                      QStringLiteral("Atualizar"));
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    button_look::outlined(m_refreshButton);
    // The returned task is dropped on purpose: the coroutine has already started, holds its own
    // reference to the state and reports through changed().
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { m_state->reloadBatches(); });

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(urlLabel);
    row->addWidget(urlField, 1);
    row->addWidget(m_refreshButton);

    auto *connected = plain_text::label(QStringLiteral("Conectado: ") + m_state->userName());
    connected->setObjectName(QStringLiteral("connectedUser"));
    text_style::secondary(connected);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(row);
    layout->addWidget(connected);

    auto *section = new Section(QStringLiteral("Retaguarda"), content);
    // Maximum keeps the section from growing beyond its natural height, leaving the rest to the
    // list views below.
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return section;
}

// Runs on every changed(), also when only the busy flag moved, so it must be cheap and give the
// same result when repeated.
void RollbackPage::render() {
    const RollbackPageState &state = *m_state;
    m_refreshButton->setEnabled(state.canRefresh());
    m_busyBar->setVisible(state.busy());

    switch (state.listStatus()) {
    case ListStatus::Loading:
        m_views->setCurrentWidget(m_loadingView);
        break;
    case ListStatus::Failed:
        // The last argument is true only for the first render of this failed load. It is worked
        // out before m_shownGeneration is updated below; with the order reversed it would always
        // be false.
        m_failedView->showFailure(
            state.listError(), [this] { m_state->reloadBatches(); },
            m_shownGeneration != state.listGeneration());
        m_shownGeneration = state.listGeneration();
        m_views->setCurrentWidget(m_failedView);
        break;
    case ListStatus::Ready:
        // On the first ready load m_shownGeneration is empty or older, so the tiles are built. A
        // busy change then renders the same generation again and keeps them, which avoids
        // replacing a tile whose action is running.
        if (m_shownGeneration != state.listGeneration()) {
            rebuildTiles();
            m_shownGeneration = state.listGeneration();
        }
        m_views->setCurrentWidget(state.batches().isEmpty() ? m_emptyView : m_listView);
        break;
    }

    const QList<ImportBatch> &batches = state.batches();
    // While a new load runs the state's list is already empty but the old tiles still exist behind
    // the loading view. The double bound stops the loop from reading past the shorter list.
    for (qsizetype i = 0; i < m_tiles.size() && i < batches.size(); ++i)
        m_tiles[i]->setActionsEnabled(state.canActOn(batches[i]));
}

void RollbackPage::rebuildTiles() {
    // Deleting a widget also takes it out of its layout, so only the stretch is left. The list is
    // cleared at once, so no pointer to a deleted tile remains and the insert positions start
    // again at 0.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const ImportBatch &batch : m_state->batches()) {
        // The actions get their own copy of the batch: a reload may replace the list while a
        // dialog of an action is open.
        auto *tile = new BatchTile(
            batch, [this, batch] { m_state->confirmCompanyFinalize(batch); },
            [this, batch] { m_state->confirmCompanyCleanup(batch); });
        // The number of tiles so far is the position just before the stretch: the first tile goes
        // to 0, the second to 1. Tile i therefore belongs to batch i, as render expects.
        m_tileLayout->insertWidget(int(m_tiles.size()), tile);
        m_tiles.append(tile);
    }
}
