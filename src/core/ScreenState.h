#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

#include <memory>
#include <qcorotask.h>

class HttpClient;
class Interaction;

// The base of every screen's state: the questions and notifications it raises (Interaction),
// the client its requests go through, the changed() signal the widgets render on, and the
// shown flag. Operations keep their state alive while they run (keepAlive()) and, once the
// screen is gone, drop their late results: nothing is announced or notified while not shown.
class ScreenState : public QObject, public std::enable_shared_from_this<ScreenState> {
    Q_OBJECT

public:
    Interaction &interaction() const { return m_interaction; }
    HttpClient &http() const { return m_http; }

    bool isShown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

Q_SIGNALS:
    void changed();

protected:
    ScreenState(Interaction &interaction, HttpClient &http)
        : m_interaction(interaction)
        , m_http(http) {}

    // changed(), only while the screen is shown.
    void announce();
    // A notification, only while the screen is shown.
    void notifyShown(const QString &text);

    // The guarded-action pattern: refused at once while `busy` is set (another operation
    // runs); else busy is set and announced, the action runs, and then, only while shown, a
    // failure goes to `failed` and busy is cleared and announced. The state is kept alive
    // until the action is over.
    QCoro::Task<> guarded(bool &busy, std::function<QCoro::Task<>()> action,
                          std::function<void(std::exception_ptr)> failed);

    Interaction &m_interaction;
    HttpClient &m_http;
    bool m_shown = true;
};

// The typed base: shared_from_this() gives the screen's own state type, so that an operation
// holds `auto self = shared_from_this();` across its awaits. Create states with
// std::make_shared.
template <class Derived> class ScreenStateOf : public ScreenState {
public:
    std::shared_ptr<Derived> shared_from_this() {
        return std::static_pointer_cast<Derived>(ScreenState::shared_from_this());
    }
    std::shared_ptr<const Derived> shared_from_this() const {
        return std::static_pointer_cast<const Derived>(ScreenState::shared_from_this());
    }

protected:
    using ScreenState::ScreenState;
};
