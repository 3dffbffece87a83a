#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ErrorPanel;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// A screen's status: the thin busy bar over the status line (which may repeat the service's
// messages, so it is plain text, wrapped and selectable); more may go under them in layout.
struct StatusPanel {
    QWidget *content = nullptr;
    QVBoxLayout *layout = nullptr;
    QProgressBar *busyBar = nullptr;
    QLabel *line = nullptr;

    void show(bool busy, const QString &text) const;
};
StatusPanel statusPanel(const QString &lineName);

// The view of a reading or list under way: a thin busy bar (barName) above the loading card.
QWidget *loadingView(const QString &barName);

// The view of a failed reading or list: the error card with its retry button, kept while the
// same failure is shown and rebuilt for another one.
class FailedView : public QWidget {
    Q_OBJECT
public:
    explicit FailedView(QWidget *parent = nullptr);

    // Shows text (the failure's display text as it is, "Exception: " prefix included); a new
    // card only when text differs from the shown one, or always with rebuild.
    void showFailure(const QString &text, std::function<void()> retry, bool rebuild = false);

private:
    QVBoxLayout *m_layout;
    ErrorPanel *m_panel = nullptr;
    QString m_shown;
};
