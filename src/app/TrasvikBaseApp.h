#pragma once

class QApplication;

// The program-wide look: title, light palette from the program green, "Tahoma" everywhere,
// US English for the few texts the toolkit supplies. Holds no state.
namespace TrasvikBaseApp {
void apply(QApplication &application);
}
