#pragma once

#include <QColor>
#include <QIcon>

// The few glyphs of the spreadsheet screen that the shared icon set lacks, drawn in the
// same outlined style.
enum class SheetGlyph { People, CheckList, Undo };

QIcon sheetIcon(SheetGlyph glyph, const QColor &colour);
