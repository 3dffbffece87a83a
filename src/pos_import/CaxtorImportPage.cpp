/*
 * Builds the import screen once and then redraws it from CaxtorImportPageState. The constructor
 * wires the picker bar, the stacked views and the state's changed() signal; render() then picks
 * one view by the status of the reading. Actions in the widgets go to the state and come back as
 * changed(), so the page itself remembers only the status it last drew.
 */
#include "pos_import/CaxtorImportPage.h"

#include "components/ActivityBar.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/ErrorPanel.h"
#include "components/Icons.h"
#include "components/LoadingPanel.h"
#include "components/PageTitleBar.h"
#include "components/StatusViews.h"
#include "components/TextStyle.h"
#include "pos_import/DatabasePickerBar.h"
#include "pos_import/PreviewPanel.h"
#include "report/ImportReportPdf.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using PreviewStatus = CaxtorImportPageState::PreviewStatus;

CaxtorImportPage::CaxtorImportPage(std::shared_ptr<CaxtorImportPageState> state,
                                   std::function<void()> close, QWidget *parent)
    : ScreenPage(QStringLiteral("Importar CAXTOR"), std::move(state), std::move(close), parent) {
    setObjectName(QStringLiteral("caxtorImportPage"));
    m_state->setReportWriter(writeImportReportPdf);
    setLeaveAllowed([this] { return m_state->canGoBack(); });

    m_pickerBar = new DatabasePickerBar([this] { m_state->pickDatabaseFile(); },
                                        [this] { m_state->reloadCurrentPath(); });

    m_loadingView = loadingView(QStringLiteral("readingProgressBar"));
    m_failedView = new FailedView;

    m_previewPanel = new PreviewPanel(*m_state, [this] { leave(); });

    m_views = new QStackedWidget;
    m_views->setObjectName(QStringLiteral("readingViews"));
    m_views->addWidget(m_loadingView);
    m_views->addWidget(m_failedView);
    m_views->addWidget(m_previewPanel);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(14);
    columnLayout->addWidget(m_pickerBar);
    m_views->setMinimumHeight(remainingHeightMinimum);
    columnLayout->addWidget(m_views, 1);
    setContent(column, {980});

    // The signal reports later changes only, so the explicit render() draws the state as it is
    // now. Both come last because render() uses the bar, the views and the panel without checking
    // them for null.
    connect(m_state.get(), &CaxtorImportPageState::changed, this, &CaxtorImportPage::render);
    render();
}

void CaxtorImportPage::render() {
    const CaxtorImportPageState &state = *m_state;
    m_pickerBar->setPath(state.sourceFile());
    backArrow()->setEnabled(state.canGoBack());

    const PreviewStatus status = state.previewStatus();
    switch (status) {
    case PreviewStatus::Loading:
        m_views->setCurrentWidget(m_loadingView);
        break;
    case PreviewStatus::Failed:
        m_failedView->showFailure(state.previewError(), [this] { m_state->reloadCurrentPath(); });
        m_views->setCurrentWidget(m_failedView);
        break;
    case PreviewStatus::Ready:
        // Every new reading passes through Loading, so arriving here means a new reading.
        if (m_shownStatus != PreviewStatus::Ready)
            m_previewPanel->showReading();
        m_views->setCurrentWidget(m_previewPanel);
        break;
    }
    // Stored after the switch has compared the old value. Ready followed by Ready calls
    // showReading() once; Ready, Loading, Ready calls it twice. Before the first render the value
    // is empty, which also counts as not Ready.
    m_shownStatus = status;
    m_previewPanel->render();
}
