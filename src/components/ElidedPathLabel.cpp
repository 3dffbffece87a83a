/*
 * Keeps the whole text beside the cut one, so each resize cuts afresh from the whole and a widened
 * label regains what it had lost.
 */
#include "components/ElidedPathLabel.h"

#include "components/PlainText.h"

ElidedPathLabel::ElidedPathLabel(const QString &objectName, QWidget *parent)
    : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    // The label may shrink below its text; elide() keeps the visible part readable.
    setMinimumWidth(80);
    // Ignored keeps the text's own width out of the layout; otherwise a long path would ask for
    // its full room, and each cut would change that request.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ElidedPathLabel::setPath(const QString &path, const QString &shown) {
    m_path = path;
    m_shown = plain_text::readable(shown);
    plain_text::toolTip(this, path);
    elide();
}

void ElidedPathLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedPathLabel::elide() {
    plain_text::show(this, fontMetrics().elidedText(m_shown, Qt::ElideMiddle, width()));
    setAccessibleName(m_shown);
}
