#pragma once

class QApplication;

// The program-wide look: title, light palette from the program green, "Tahoma" everywhere,
// visible scroll bar handles, and Qt's own texts in Brazilian Portuguese. Holds no state.
namespace TrasvikBaseApp {
void apply(QApplication &application);
}
