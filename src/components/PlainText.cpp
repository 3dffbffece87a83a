/*
 * Passes texts through readableText before a widget or caller gets them; label() relies on show(),
 * so new and reused labels follow the same rules.
 */
#include "components/PlainText.h"

#include "core/ReadableText.h"

#include <QLabel>

namespace plain_text {

QLabel *label(const QString &text, QWidget *parent) {
    auto *result = new QLabel(parent);
    show(result, text);
    return result;
}

void show(QLabel *label, const QString &text) {
    // Set before the text, because a label's default format guesses from the content whether it is
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    label->setText(readableText(text));
}

void toolTip(QWidget *widget, const QString &text) {
    widget->setToolTip(readableText(text));
}

QString readable(const QString &text) {
    return readableText(text);
}

// Entries "a" and "b" give "a", a line break, then "b"; an empty list gives an empty text.
QString lines(const QStringList &lines) {
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString &line : lines)
        shown << readableText(line);
    return shown.join(QLatin1Char('\n'));
}

} // namespace plain_text
