#pragma once

#include <QIcon>

// The program's icon for its windows: the banner's white cloud with an upward arrow on a
// rounded square of the program green. The Windows program file carries the same picture
// (src/app/windows/draw-icon.py).
QIcon programIcon();
