#pragma once

class QPushButton;

// The two button looks of the import screens: a filled green button for the action that
// moves the work forward, an outlined one for the secondary actions beside it.
namespace button_look {
void filled(QPushButton *button);
void outlined(QPushButton *button);
} // namespace button_look
