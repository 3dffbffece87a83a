#pragma once

#include <QString>

// The three ways screens turn a failure's display text into the text they show.

// Home screen, point-of-sale interruption dialog, batch screen: drops a leading "Exception: ".
QString cleanError(const QString &displayText);
// Back-office screen: as cleanError, but server internals become one fixed advice text.
QString cleanRetaguardaError(const QString &displayText);
// Spreadsheet and NF-e screens: drops the first "Exception: " wherever it stands.
QString guardedError(const QString &displayText);
