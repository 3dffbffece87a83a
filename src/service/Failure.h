#pragma once

#include <QString>
#include <exception>
#include <string>

// A failure that carries the text a screen derives its message from.
// Failures raised by the program itself display as "Exception: " + message;
// failures of the platform (network, files, time-outs) display their own text. Either text is
// cut as readableText cuts it.
class Failure : public std::exception {
public:
    static Failure program(const QString &message);
    static Failure platform(const QString &text);

    const QString &displayText() const { return m_displayText; }
    bool isProgramFailure() const { return m_program; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    Failure(QString displayText, bool program);
    QString m_displayText;
    bool m_program;
    std::string m_utf8;
};

// The display text of whatever an operation threw; unknown exceptions get a generic text.
QString displayTextOf(std::exception_ptr error);
