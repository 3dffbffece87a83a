#pragma once

#include <functional>

class QLineEdit;
class QObject;

// The Enter key as people expect it outside dialogs: it presses the focused button (the
// toolkit only does so with Space there), and in a search field it runs that field's search.
namespace enter_keys {

// Installed on the application: Enter or Return on a focused, enabled push or tool button that
// is not in a dialog clicks it once (a held key does not repeat it). Dialogs keep their own
// rule: Enter presses the focused or the default button.
void installButtonPress(QObject &application);

// Enter or Return in `field` runs `action` and goes no further: in a dialog it does not also
// press the dialog's default button.
void runOnEnter(QLineEdit *field, std::function<void()> action);

} // namespace enter_keys
