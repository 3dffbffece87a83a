/*
 * Shows the latest progress report in a modal window that stays open until the operation calls
 * finish(). Everything visible that changes is written by render(), which runs on each changed()
 * signal and on a one-second timer that keeps the elapsed time moving between reports. The timer
 * runs only while the dialog is shown, and the start time is taken on the first show. The
 * m_finished flag ties it together: it lets close requests through and turns later renders into
 * no-ops.
 */
#include "progress/ImportProgressDialog.h"

#include "components/ActivityBar.h"
#include "components/PlainText.h"
#include "components/ScreenFit.h"

#include "components/Colours.h"
#include "progress/ProgressClock.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace {
// Bars work in thousandths so that small fractions still move them.
constexpr int barScale = 1000;

QLabel *plainLabel(const QString &objectName, QWidget *parent) {
    auto *label = plain_text::label({}, parent);
    label->setObjectName(objectName);
    return label;
}

// Titles and messages may come from the service; screen readers read the label's own text.
void setLabelText(QLabel *label, const QString &text) {
    plain_text::show(label, text);
}
} // namespace

// With CustomizeWindowHint the window gets only the decorations named here, a title bar without a
// close button. The clock must be set before the first render() below, which may already ask for
// it once a start time exists.
ImportProgressDialog::ImportProgressDialog(std::shared_ptr<ProgressObservable> progress,
                                           QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_progress(std::move(progress))
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("importProgressDialog"));
    setWindowTitle(QStringLiteral("Importacao em andamento"));
    setModal(true);
    setFixedWidth(520);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("progressCard"));
    // The selector names the card itself. QLabel is a QFrame too, so a plain QFrame rule would
    // also draw the border and rounded corners around every label inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#progressCard { background: white; border: 1px "
                                       "solid #DDE3E0; border-radius: 12px; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    // Scrolls on a screen too small for the whole card.
    outer->addWidget(new DialogScrollArea(card));

    m_stepLabel = plainLabel(QStringLiteral("stepLabel"), card);
    m_startedLabel = plainLabel(QStringLiteral("startedLabel"), card);
    m_elapsedLabel = plainLabel(QStringLiteral("elapsedLabel"), card);
    m_elapsedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_titleLabel = plainLabel(QStringLiteral("titleLabel"), card);
    m_titleLabel->setWordWrap(true);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);

    auto *overallCaption = plainLabel(QStringLiteral("overallLabel"), card);
    setLabelText(overallCaption, QStringLiteral("Progresso geral"));
    m_overallBar = new ActivityBar(card);
    m_overallBar->setObjectName(QStringLiteral("overallBar"));
    m_overallBar->setAccessibleName(QStringLiteral("Progresso geral"));
    m_overallBar->setRange(0, barScale);
    m_overallBar->setTextVisible(false);

    m_recordLabel = plainLabel(QStringLiteral("recordLabel"), card);
    // Range, value and accessible name are left out here because render() sets them from each
    // report.
    m_recordBar = new ActivityBar(card);
    m_recordBar->setObjectName(QStringLiteral("recordBar"));
    m_recordBar->setTextVisible(false);

    m_messageLabel = plainLabel(QStringLiteral("messageLabel"), card);
    m_messageLabel->setWordWrap(true);

    auto *warning = plainLabel(QStringLiteral("warningLabel"), card);
    setLabelText(warning, QStringLiteral("Nao feche o trasvik ate a etapa atual terminar."));
    warning->setWordWrap(true);
    // A changed copy of the label's own palette is set back on it, so the other labels keep their
    // normal text colour.
    QPalette warningPalette = warning->palette();
    warningPalette.setColor(QPalette::WindowText, colours::errorText);
    warning->setPalette(warningPalette);

    auto *clockRow = new QHBoxLayout;
    clockRow->addWidget(m_startedLabel);
    clockRow->addStretch(1);
    clockRow->addWidget(m_elapsedLabel);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);
    layout->addWidget(m_stepLabel);
    layout->addLayout(clockRow);
    layout->addSpacing(4);
    layout->addWidget(m_titleLabel);
    layout->addSpacing(8);
    layout->addWidget(overallCaption);
    layout->addWidget(m_overallBar);
    layout->addSpacing(4);
    layout->addWidget(m_recordLabel);
    layout->addWidget(m_recordBar);
    layout->addWidget(m_messageLabel);
    layout->addSpacing(8);
    layout->addWidget(warning);

    // Only configured here; showEvent() starts it and hideEvent() stops it.
    m_timer->setObjectName(QStringLiteral("redrawTimer"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ImportProgressDialog::render);
    connect(m_progress.get(), &ProgressObservable::changed, this, &ImportProgressDialog::render);
    // Fills the labels from the report already held before the dialog is fitted to the screen. No
    // start time exists yet, so the two clock labels stay empty.
    render();
    fitDialogToScreen(*this);
}

ImportProgressDialog::~ImportProgressDialog() = default;

// A start time already taken is kept, so replace the clock before the first show; otherwise the
// elapsed time mixes two clocks.
void ImportProgressDialog::setClock(Clock now) {
    m_now = std::move(now);
    render();
}

void ImportProgressDialog::finish() {
    if (m_finished)
        return;
    // Set before done(), so that a close event raised on the way is accepted by closeEvent()
    // instead of ignored. A second finish() returns above and does not end the dialog twice.
    m_finished = true;
    m_timer->stop();
    done(QDialog::Accepted);
}

void ImportProgressDialog::reject() {
    // Escape and window-system close requests land here; only finish() may close.
    if (m_finished)
        QDialog::reject();
}

void ImportProgressDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (m_finished)
        return;
    // Only the first show sets the start. A dialog shown at 10:00:00, hidden, and shown again at
    // 10:01:00 then reads one minute elapsed, not zero.
    if (!m_startedAt.isValid())
        m_startedAt = m_now();
    m_timer->start();
    render();
}

// Reports that arrive while hidden are still rendered through changed(); only the ticks stop.
void ImportProgressDialog::hideEvent(QHideEvent *event) {
    m_timer->stop();
    QDialog::hideEvent(event);
}

void ImportProgressDialog::closeEvent(QCloseEvent *event) {
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Accepting the key here keeps it from QDialog, which would call reject() on Escape, and from
// passing on to a parent widget.
void ImportProgressDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ImportProgressDialog::render() {
    // A late tick or report after the dialog was closed changes nothing.
    if (m_finished)
        return;
    // The observable never holds null, so this needs no check. The reference borrows the report it
    // holds, so nothing below may assign a new one while the labels are being filled.
    const ImportProgress &progress = *m_progress->current();

    setLabelText(m_stepLabel,
                 QStringLiteral("Etapa %1/%2").arg(progress.step).arg(progress.totalSteps));
    if (m_startedAt.isValid()) {
        const auto elapsed = std::chrono::milliseconds(m_startedAt.msecsTo(m_now()));
        setLabelText(m_startedLabel, QStringLiteral("Inicio ") + formatClock(m_startedAt));
        setLabelText(
            m_elapsedLabel,
            QStringLiteral("Decorrido ") +
                formatDuration(std::chrono::duration_cast<std::chrono::microseconds>(elapsed)));
    }
    setLabelText(m_titleLabel, progress.title);
    // Adding 0.5 makes the int conversion round to nearest: step 2 of 3 gives 666.67 + 0.5, so the
    // bar stands at 667 of 1000.
    m_overallBar->setValue(int(overallFraction(progress) * barScale + 0.5));

    const QString label = recordLabel(progress);
    setLabelText(m_recordLabel, label);
    // The bar shows no text of its own, so screen readers get the same words as the label above
    // it.
    m_recordBar->setAccessibleName(label);
    // The fraction comes unclamped: 120 records of 100 would be 1.2 and is held at a full bar. The
    // range is set again each time because an earlier report without a usable count may have left
    // the bar at 0..0.
    if (const auto fraction = recordFraction(progress)) {
        m_recordBar->setRange(0, barScale);
        m_recordBar->setValue(int(std::clamp(*fraction, 0.0, 1.0) * barScale + 0.5));
    } else {
        m_recordBar->setRange(0, 0); // indeterminate
    }
    setLabelText(m_messageLabel, messageLine(progress));
}
