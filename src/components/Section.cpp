/*
 * Stacks a title over optional content, and is the base that more specific cards build on.
 */
#include "components/Section.h"

#include "components/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

Section::Section(const QString &title, QWidget *content, QWidget *parent)
    : Card(parent)
    , m_content(content) {
    setObjectName(QStringLiteral("section"));
    setAccessibleName(title);

    m_title = text_style::label(title, QStringLiteral("sectionTitle"), this);
    text_style::semibold(m_title, 1.15);
    m_title->setWordWrap(true);
    // Extra height goes to the content, never to the title.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    // With null content the card shows only its title, and content() returns null to its callers.
    if (m_content)
        layout->addWidget(m_content);
}

// Updates the accessible name as well, so screen readers announce the title on display.
void Section::setTitle(const QString &title) {
    m_title->setText(title);
    setAccessibleName(title);
}
