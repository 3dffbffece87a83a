/*
 * Sets labels up to show text literally, whether new or existing.
 */
#include "components/PlainText.h"

#include <QLabel>

namespace plain_text {

QLabel *label(const QString &text, QWidget *parent) {
    auto *result = new QLabel(parent);
    show(result, text);
    return result;
}

void show(QLabel *label, const QString &text) {
    // The format is set before the text, so the new text never goes through markup detection.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    label->setText(text);
}

} // namespace plain_text
