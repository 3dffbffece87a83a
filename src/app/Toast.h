#pragma once

#include <QLabel>

class QPropertyAnimation;
class QTimer;

// A floating notification that disappears after 4 seconds, at the top of its window: there it
// lies over the title bar or the banner, never over the button rows at the foot of the pages
// or the check boxes it may speak of. It slides down into place from the window's top edge;
// its text is there from the start. A newer notification replaces the one shown, in place.
class Toast : public QLabel {
    Q_OBJECT

public:
    static constexpr int displayMilliseconds = 4000;
    static constexpr int slideMilliseconds = 150;
    static constexpr int topMargin = 4;
    // Room left free on each side: the title bar's back arrow stays uncovered.
    static constexpr int sideRoom = 96;
    static constexpr int maxWidth = 880;

    explicit Toast(QWidget *window);
    void showText(const QString &text);
    // The notification over `window` (an open dialog) with a toast of its own, freed with it.
    static void showOver(QWidget &window, const QString &text);
    bool isSliding() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(bool slideIn);
    QTimer *m_hideTimer;
    QPropertyAnimation *m_slide;
};
