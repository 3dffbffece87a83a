#include "components/ProcessLogPanel.h"

#include "components/PlainText.h"
#include "components/TextStyle.h"

#include <QPlainTextEdit>

namespace {
QWidget *logView(const QStringList &lines) {
    auto *view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("processLog"));
    view->setAccessibleName(QStringLiteral("Log do processamento"));
    view->setReadOnly(true);
    view->setFixedHeight(190);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFont(text_style::monospacedFont());
    view->setPlainText(plain_text::lines(lines));
    return view;
}
} // namespace

ProcessLogPanel::ProcessLogPanel(const QStringList &lines, QWidget *parent)
    : Section(QStringLiteral("Log do processamento"), logView(lines), parent) {
    setObjectName(QStringLiteral("processLogPanel"));
}
