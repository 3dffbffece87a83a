/*
 * Shows a bold heading above one selectable label per summary line; the constructor builds the
 * frame, and setLines() replaces the labels whenever a different list arrives.
 */
#include "nfe_import/ScanSummaryView.h"

#include "components/PlainText.h"
#include "components/TextStyle.h"
#include "nfe_import/ScanSummary.h"

#include <QLabel>
#include <QVBoxLayout>

ScanSummaryView::ScanSummaryView(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("scanSummary"));
    auto *heading = text_style::label(ScanSummary::heading(), QStringLiteral("scanSummaryHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    auto *lines = new QWidget;
    m_lineLayout = new QVBoxLayout(lines);
    m_lineLayout->setContentsMargins(0, 0, 0, 0);
    m_lineLayout->setSpacing(2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(heading);
    layout->addWidget(lines);
}

void ScanSummaryView::setLines(const QStringList &lines) {
    // The page passes the lines on every render; returning here keeps the existing labels, and
    // with them any text selected in them.
    if (lines == m_lines)
        return;
    m_lines = lines;
    // takeAt() hands over the item but leaves its label a child of the container, so both are
    // deleted, the label first because it is reached through the item.
    while (QLayoutItem *item = m_lineLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The values come from the service: shown as plain text.
    for (const QString &line : lines) {
        QLabel *label = plain_text::label(line);
        label->setObjectName(QStringLiteral("scanSummaryLine"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_lineLayout->addWidget(label);
    }
}
