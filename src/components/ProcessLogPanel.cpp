#include "components/ProcessLogPanel.h"

#include "components/PlainText.h"

#include <QPlainTextEdit>

namespace {
QWidget *logView(const QStringList &lines) {
    auto *view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("processLog"));
    view->setAccessibleName(QStringLiteral("Log do processamento"));
    view->setReadOnly(true);
    view->setFixedHeight(190);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Consolas"));
    // Machines without Consolas (Linux) fall back to their own monospaced family.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    view->setFont(font);
    view->setPlainText(plain_text::lines(lines));
    return view;
}
} // namespace

ProcessLogPanel::ProcessLogPanel(const QStringList &lines, QWidget *parent)
    : Section(QStringLiteral("Log do processamento"), logView(lines), parent) {
    setObjectName(QStringLiteral("processLogPanel"));
}
