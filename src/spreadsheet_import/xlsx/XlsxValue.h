#pragma once

#include <QString>

// One cell's value as the xlsx reader gives it.
struct XlsxValue {
    enum class Kind { Text, Number, Boolean, DateTime, Error };
    Kind kind;
    // The value's text form: strings as stored (rich-text runs joined); numbers by their
    // stored digits ("5.00" gives "5", "19.9" gives "19.9", "1E5" gives "100000.0", long
    // integers without exponent); dates and times by the cell's number format
    // ("2024-03-15T08:30:00.000Z", "08:30:00"); "true" or "false"; error codes as stored
    // ("#DIV/0!").
    QString text;
};
