#include "core/ScreenState.h"

#include "interaction/Interaction.h"

void ScreenState::announce() {
    if (m_shown)
        Q_EMIT changed();
}

void ScreenState::notifyShown(const QString &text) {
    if (m_shown)
        m_interaction.notify(text);
}
