/*
 * Stacks wrapped labels in a coloured card, all in the same text colour.
 */
#include "components/NoticeBox.h"

#include "components/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

NoticeBox::NoticeBox(const QColor &background, const QColor &border, const QColor &text,
                     const QStringList &lines, QWidget *parent)
    : Card(background, border, parent) {
    setObjectName(QStringLiteral("messageBox"));
    // Keeps the box from stretching beyond the height its lines ask for.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);
    for (const QString &line : lines) {
        // An empty entry still gets a label, so it keeps its place in the column.
        auto *label = text_style::label(line, QStringLiteral("messageLine"), this);
        label->setWordWrap(true);
        text_style::colour(label, text);
        layout->addWidget(label);
    }
}
