#pragma once

#include "progress/ProgressObservable.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

// Modal dialog showing the latest report of a running operation. The person cannot
// close it (no close button, Escape and close requests are refused); the operation
// closes it with finish() once the work has ended.
class ImportProgressDialog : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit ImportProgressDialog(std::shared_ptr<ProgressObservable> progress,
                                  QWidget *parent = nullptr);
    ~ImportProgressDialog() override;

    // Source of the current local time; tests replace it to check the elapsed time.
    void setClock(Clock now);
    // Closes the dialog for good. Later reports and timer ticks are ignored.
    void finish();

    bool isFinished() const { return m_finished; }
    // Null until the dialog is first shown.
    QDateTime startedAt() const { return m_startedAt; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    std::shared_ptr<ProgressObservable> m_progress;
    Clock m_now;
    QDateTime m_startedAt;
    bool m_finished = false;
    QTimer *m_timer;
    QLabel *m_stepLabel;
    QLabel *m_startedLabel;
    QLabel *m_elapsedLabel;
    QLabel *m_titleLabel;
    QProgressBar *m_overallBar;
    QLabel *m_recordLabel;
    QProgressBar *m_recordBar;
    QLabel *m_messageLabel;
};
