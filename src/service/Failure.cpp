/*
 * Builds failures whose display text is fixed at construction, and turns a captured exception back
 * into text.
 */
#include "service/Failure.h"

#include <utility>

// m_utf8 reads the member, not the moved-from parameter, so m_displayText must stay declared
// before it.
Failure::Failure(QString displayText, bool program)
    : m_displayText(std::move(displayText))
    , m_program(program)
    , m_utf8(m_displayText.toStdString()) {}

Failure Failure::program(const QString &message) {
    return Failure(QStringLiteral("Exception: ") + message, true);
}

Failure Failure::platform(const QString &text) {
    return Failure(text, false);
}

QString displayTextOf(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        // Must precede the std::exception handler, which would also match a Failure and prefix its
        // text.
        return failure.displayText();
    } catch (const std::exception &other) {
        return QStringLiteral("Erro inesperado: ") + QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Erro inesperado.");
    }
}
