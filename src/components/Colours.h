#pragma once

#include <QColor>

// Colours that carry a meaning across the screens.
namespace colours {
inline const QColor programGreen{0x1E, 0x6B, 0x52};
inline const QColor errorText{0x8A, 0x1F, 0x11};
inline const QColor warningBackground{0xFF, 0xF8, 0xE1};
inline const QColor warningBorder{0xE2, 0xB3, 0x3B};
inline const QColor warningText{0x6B, 0x4C, 0x00};
inline const QColor blockingBackground{0xFF, 0xF3, 0xF1};
inline const QColor blockingBorder{0xD9, 0x99, 0x90};
inline const QColor blockingText{0x7A, 0x24, 0x1B};

// The neutral look of cards, tiles and secondary text.
inline const QColor cardBackground{0xFF, 0xFF, 0xFF};
inline const QColor cardBorder{0xDD, 0xE3, 0xE0};
inline const QColor tileBackground{0xF4, 0xF7, 0xF6};
inline const QColor secondaryText{0x6B, 0x72, 0x70};
} // namespace colours
