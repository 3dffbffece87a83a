/*
 * Two event filters turn a plain Enter into an action: one watches the application and clicks the
 * focused button, the other watches a single field and runs a callback. They share one test for
 * the key, act once per press and swallow the repeats of a held key. Each is a child of the object
 * it is installed on and is deleted with it.
 */
#include "components/EnterKeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace {

bool isEnter(const QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Enter on the number pad carries KeypadModifier, so that flag is ignored. Ctrl+Enter or
    // Shift+Enter still fails the test and travels on.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

class ButtonPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!isEnter(event))
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Check boxes and radio buttons are choices, not actions: Space changes them.
        if (!button || !button->hasFocus() || qobject_cast<QCheckBox *>(button) ||
            qobject_cast<QRadioButton *>(button) || qobject_cast<QDialog *>(button->window()))
            return false;
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat() && button->isEnabled())
            button->click();
        // Also reached for a repeat or a disabled button, so that the key does not go on to other
        // handlers.
        return true;
    }
};

class FieldEnter : public QObject {
public:
    FieldEnter(QLineEdit *field, std::function<void()> action)
        : QObject(field)
        , m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (!isEnter(event))
            return false;
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
            m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

} // namespace

namespace enter_keys {

void installButtonPress(QObject &application) {
    application.installEventFilter(new ButtonPress(&application));
}

void runOnEnter(QLineEdit *field, std::function<void()> action) {
    field->installEventFilter(new FieldEnter(field, std::move(action)));
}

} // namespace enter_keys
