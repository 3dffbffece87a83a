#include "components/ProcessLogPanel.h"

#include "components/Colours.h"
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
    // The style draws no focus on a text view's frame: a ring of the program's green shows it,
    // in the room the plain frame leaves, so the lines do not move.
    view->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; padding: 1px; }"
                       "QPlainTextEdit:focus { border: 2px solid %2; padding: 0; }")
            .arg(colours::cardBorder.darker(125).name(), colours::programGreen.name()));
    view->setFont(text_style::monospacedFont());
    view->setPlainText(plain_text::lines(lines));
    return view;
}
} // namespace

ProcessLogPanel::ProcessLogPanel(const QStringList &lines, QWidget *parent)
    : Section(QStringLiteral("Log do processamento"), logView(lines), parent) {
    setObjectName(QStringLiteral("processLogPanel"));
}
