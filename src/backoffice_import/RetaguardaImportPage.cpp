#include "backoffice_import/RetaguardaImportPage.h"

#include "backoffice_import/RetaguardaFolderBar.h"
#include "backoffice_import/RetaguardaPreviewPanel.h"
#include "components/ActivityBar.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/ErrorPanel.h"
#include "components/Icons.h"
#include "components/PageTitleBar.h"
#include "components/PlainText.h"
#include "components/ProcessLogPanel.h"
#include "components/Section.h"
#include "components/Spinner.h"
#include "components/StatusViews.h"
#include "components/TextStyle.h"
#include "report/ImportReportPdf.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using ReadingState = RetaguardaImportPageState::ReadingState;

RetaguardaImportPage::RetaguardaImportPage(std::shared_ptr<RetaguardaImportPageState> state,
                                           std::function<void()> close, QWidget *parent)
    : ScreenPage(QStringLiteral("Importar Retaguarda"), std::move(state), std::move(close),
                 parent) {
    setObjectName(QStringLiteral("retaguardaImportPage"));
    m_state->setReportWriter(writeImportReportPdf);
    setLeaveAllowed([this] { return m_state->canGoBack(); });

    m_folderBar = new RetaguardaFolderBar([this] { m_state->pickDirectory(); },
                                          [this] { m_state->reloadCurrentDirectory(); });

    // The log panel keeps its widgets; only its text follows the state.
    auto *logPanel = new ProcessLogPanel({});
    m_logPanel = logPanel;
    m_logView = logPanel->findChild<QPlainTextEdit *>(QStringLiteral("processLog"));
    m_logPanel->hide();

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(14);
    columnLayout->addWidget(m_folderBar);
    columnLayout->addWidget(buildServiceSection());
    columnLayout->addWidget(m_logPanel);
    QWidget *readingViews = buildReadingViews();
    readingViews->setMinimumHeight(remainingHeightMinimum);
    columnLayout->addWidget(readingViews, 1);
    setContent(column, {1080});

    connect(m_state.get(), &RetaguardaImportPageState::changed, this,
            &RetaguardaImportPage::render);
    render();
}

QWidget *RetaguardaImportPage::buildServiceSection() {
    m_urlEdit = new QLineEdit;
    m_urlEdit->setObjectName(QStringLiteral("retaguardaUrlEdit"));
    m_urlEdit->setText(m_state->retaguardaUrl());
    // textEdited ignores setText(), so a value that render() writes is not sent back to the state
    // as an edit.
    connect(m_urlEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setRetaguardaUrl(text); });
    auto *label = new QLabel(QStringLiteral("URL"));
    label->setBuddy(m_urlEdit);
    text_style::secondary(label);

    auto *connected =
        text_style::label(m_state->connectedLabel(), QStringLiteral("connectedLabel"));
    text_style::secondary(connected);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(m_urlEdit);
    layout->addSpacing(4);
    layout->addWidget(connected);
    auto *section = new Section(QStringLiteral("Retaguarda"), content);
    section->setObjectName(QStringLiteral("retaguardaSection"));
    return section;
}

QWidget *RetaguardaImportPage::buildReadingViews() {
    // No reading yet.
    auto *hint = plain_text::label(QStringLiteral("Selecione a pasta da base para iniciar a "
                                                  "leitura."));
    hint->setObjectName(QStringLiteral("noReadingText"));
    auto *noneSection = new Section(QStringLiteral("Base da retaguarda"), hint);
    m_noneView = new QWidget;
    m_noneView->setObjectName(QStringLiteral("noReadingView"));
    auto *noneLayout = new QVBoxLayout(m_noneView);
    noneLayout->setContentsMargins(0, 0, 0, 0);
    noneLayout->addWidget(noneSection);
    noneLayout->addStretch(1);

    // Reading under way: a thin bar above the card with the current step.
    m_readingBar = ActivityBar::thin(QStringLiteral("readingProgressBar"));
    auto *statusContent = new QWidget;
    auto *spinner = new Spinner(colours::programGreen, 20, statusContent);
    m_readingStatus = plain_text::label({}, statusContent);
    m_readingStatus->setObjectName(QStringLiteral("readingStatusText"));
    m_readingStatus->setWordWrap(true);
    auto *statusRow = new QHBoxLayout(statusContent);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(12);
    statusRow->addWidget(spinner);
    statusRow->addWidget(m_readingStatus, 1);
    m_runningView = new QWidget;
    m_runningView->setObjectName(QStringLiteral("readingView"));
    auto *runningLayout = new QVBoxLayout(m_runningView);
    runningLayout->setContentsMargins(0, 0, 0, 0);
    runningLayout->setSpacing(12);
    runningLayout->addWidget(m_readingBar);
    runningLayout->addWidget(new Section(QStringLiteral("Lendo retaguarda"), statusContent));
    runningLayout->addStretch(1);

    m_failedView = new FailedView;

    m_previewPanel = new RetaguardaPreviewPanel(*m_state, [this] { leave(); });

    m_views = new QStackedWidget;
    m_views->setObjectName(QStringLiteral("readingViews"));
    m_views->addWidget(m_noneView);
    m_views->addWidget(m_runningView);
    m_views->addWidget(m_failedView);
    m_views->addWidget(m_previewPanel);
    return m_views;
}

void RetaguardaImportPage::render() {
    const RetaguardaImportPageState &state = *m_state;
    m_folderBar->setFolder(state.selectedFolder());
    backArrow()->setEnabled(state.canGoBack());
    // Only a change from elsewhere is written back: the person's cursor stays where it is.
    if (m_urlEdit->text() != state.retaguardaUrl())
        m_urlEdit->setText(state.retaguardaUrl());
    renderLog();

    switch (state.readingState()) {
    case ReadingState::None:
        m_views->setCurrentWidget(m_noneView);
        break;
    case ReadingState::Running: {
        const double fraction = state.readingFraction();
        if (fraction > 0 && fraction < 1) {
            m_readingBar->setRange(0, 1000);
            m_readingBar->setValue(qRound(fraction * 1000));
        } else {
            m_readingBar->setRange(0, 0); // indeterminate
        }
        plain_text::show(m_readingStatus,
                         state.readingStatus().isEmpty()
                             ? QStringLiteral("Enviando arquivos e rastreando DBFs...")
                             : state.readingStatus());
        m_views->setCurrentWidget(m_runningView);
        break;
    }
    case ReadingState::Failed:
        // The failure's display text as it is: "Exception: " and server texts included.
        m_failedView->showFailure(state.readingError(),
                                  [this] { m_state->reloadCurrentDirectory(); });
        m_views->setCurrentWidget(m_failedView);
        break;
    case ReadingState::Ready:
        if (m_shownReading != state.preview().get()) {
            m_previewPanel->showReading();
            m_shownReading = state.preview().get();
        }
        m_views->setCurrentWidget(m_previewPanel);
        break;
    }
    if (state.readingState() != ReadingState::Ready)
        m_shownReading = nullptr;
    m_previewPanel->render();
}

void RetaguardaImportPage::renderLog() {
    const QStringList &log = m_state->processLog();
    m_logPanel->setVisible(!log.isEmpty());
    if (log == m_shownLog || !m_logView)
        return;
    // Appending keeps the person's scroll position unless they were following the end.
    QScrollBar *bar = m_logView->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const bool appended = log.size() == m_shownLog.size() + 1 &&
                          std::equal(m_shownLog.begin(), m_shownLog.end(), log.begin());
    if (appended)
        m_logView->appendPlainText(plain_text::readable(log.last()));
    else
        m_logView->setPlainText(plain_text::lines(log));
    m_shownLog = log;
    if (atEnd || !appended)
        bar->setValue(bar->maximum());
}
