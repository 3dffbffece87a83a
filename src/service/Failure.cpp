#include "service/Failure.h"

#include "core/ReadableText.h"

#include <utility>

// m_utf8 reads the member, not the moved-from parameter, so m_displayText must stay declared
// before it.
Failure::Failure(QString displayText, bool program)
    : m_displayText(std::move(displayText))
    , m_program(program)
    , m_utf8(m_displayText.toStdString()) {}

// A text from outside (a service message, a name in a reader's error) is cut to what the
// screens show of it before it is copied into the failure.
Failure Failure::program(const QString &message) {
    return Failure(QStringLiteral("Exception: ") + readableText(message), true);
}

Failure Failure::platform(const QString &text) {
    return Failure(readableText(text), false);
}

QString displayTextOf(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.displayText();
    } catch (const std::exception &other) {
        return QStringLiteral("Erro inesperado: ") + readableText(QString::fromUtf8(other.what()));
    } catch (...) {
        return QStringLiteral("Erro inesperado.");
    }
}
