#pragma once

#include <QString>

// What a person reads of one text from outside (a service message, a name, a reader's error)
// in one place of the window: a few lines of a notification or a dialog. Past that a text only
// costs repaints and memory.
inline constexpr qsizetype readableTextLimit = 1000;
inline constexpr qsizetype readableLineLimit = 20;

// The text itself when it has at most `limit` characters and `lines` lines; else its start up
// to the first bound (never half of a surrogate pair, the last line break dropped) and "...".
QString readableText(const QString &text, qsizetype limit = readableTextLimit,
                     qsizetype lines = readableLineLimit);
