#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>

class QToolButton;
class ScreenState;

// The frame of an import screen: the title bar with its back arrow, and below it the page's
// content in a centred column of at most the screen's width that scrolls as a whole when the
// window is too small for what it must show. Leaving (the arrow, the Back key, the mouse's
// back button, or a page's own "Voltar") hides the state, so a running operation ends without
// showing anything, and runs `close`; the state is hidden too when the page goes.
class ScreenFrame : public QWidget {
    Q_OBJECT
public:
    ~ScreenFrame() override;

    QToolButton *backArrow() const { return m_backArrow; }

protected:
    ScreenFrame(const QString &title, std::shared_ptr<ScreenState> state,
                std::function<void()> close, QWidget *parent);

    // Where the content sits: its maximum width and, when given, the names of the scroll area
    // and of the column's host; tabStop: the scroll area itself takes keyboard focus, named
    // as the page, so the keys scroll what lies between the controls (Tab otherwise goes from
    // the title bar straight into the content, which the area scrolls to).
    struct Column {
        int maxWidth = 980;
        QString scrollName;
        QString bodyName;
        bool tabStop = false;
    };
    void setContent(QWidget *content, const Column &column);
    // The content as cards one under the other, 14 pixels apart, from the top.
    void setCards(std::initializer_list<QWidget *> cards, const Column &column);
    // The least height of the part that takes the remaining height (a reading, a list): below
    // it the page scrolls rather than squeezing that part into a strip.
    static constexpr int remainingHeightMinimum = 320;
    // A leave is refused while this answers false (an import that cannot be left).
    void setLeaveAllowed(std::function<bool()> allowed) { m_leaveAllowed = std::move(allowed); }
    void leave();

    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_title;
    std::shared_ptr<ScreenState> m_screenState;
    std::function<void()> m_close;
    std::function<bool()> m_leaveAllowed;
    QToolButton *m_backArrow = nullptr;
};

// A screen frame that also holds the screen's state and renders it: the page connects its
// render() to the state's changed() once its widgets exist.
template <class State> class ScreenPage : public ScreenFrame {
public:
    State &state() const { return *m_state; }

protected:
    ScreenPage(const QString &title, std::shared_ptr<State> state, std::function<void()> close,
               QWidget *parent)
        : ScreenFrame(title, state, std::move(close), parent)
        , m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};
