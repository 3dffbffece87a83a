#pragma once

class QWidget;

// Lays content out in host, horizontally centred and at most maxWidth logical pixels wide;
// vertically centred too, or filling the height.
enum class VerticalPlacement { Centred, Fill };
void placeInCenteredColumn(QWidget *host, QWidget *content, int maxWidth,
                           VerticalPlacement vertical = VerticalPlacement::Centred);
