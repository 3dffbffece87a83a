#pragma once

class QApplication;

// The program-wide look: title, window icon, light palette from the program green, "Tahoma"
// everywhere, visible scroll bar handles, Qt's own texts left in English, and a double click on
// a button taken as one press. Holds no state.
namespace TrasvikBaseApp {
void apply(QApplication &application);
}
