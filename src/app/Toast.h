#pragma once

#include <QLabel>

class QTimer;

// A floating notification at the bottom of the window that disappears after 4 seconds.
// A newer notification replaces the one shown.
class Toast : public QLabel {
    Q_OBJECT

public:
    static constexpr int displayMilliseconds = 4000;

    explicit Toast(QWidget *window);
    void showText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QTimer *m_hideTimer;
};
