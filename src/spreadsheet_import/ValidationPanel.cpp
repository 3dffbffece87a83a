/*
 * Lays out a validation verdict once, in the constructor: counts, item lines and, if requested, a
 * check box. Nothing of the JSON is kept afterwards; a new verdict needs a new panel. Only the
 * check box changes later, either by the person, which calls back, or through setAccepted, which
 * does not.
 */
#include "spreadsheet_import/ValidationPanel.h"

#include "components/PlainText.h"
#include "components/TextStyle.h"
#include "service/JsonValues.h"
#include "spreadsheet_import/SpreadsheetVerdict.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QColor errorRed{0xC6, 0x28, 0x28};
const QColor successGreen{0x2E, 0x7D, 0x32};

QLabel *countLine(const QString &text, const QString &objectName) {
    auto *label = text_style::label(text, objectName);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Texts as they are; numbers, objects and the rest by their JSON text form.
void addItemLines(QVBoxLayout *layout, const std::vector<const Json *> &items,
                  const QString &objectName) {
    // Caps the lines but not the count above them: 35 errors show "35 erro(s)" and 20 lines.
    const std::size_t shown = std::min<std::size_t>(items.size(), ValidationPanel::listedItems);
    for (std::size_t i = 0; i < shown; ++i) {
        auto *line = plain_text::label(jsonText(*items[i]));
        line->setObjectName(objectName);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
}

} // namespace

ValidationPanel::ValidationPanel(const Json &validation, bool accepted,
                                 std::function<void(bool)> onAcceptedChanged, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("validationPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);

    // The items are pointers into `validation`, used only within this constructor.
    const auto errors = verdictItems(validation, "errors");
    const auto warnings = verdictItems(validation, "warnings");

    QLabel *errorCount = errors.empty() ? countLine(QStringLiteral("Sem erros bloqueantes."),
                                                    QStringLiteral("errorCountLine"))
                                        : countLine(QStringLiteral("%1 erro(s)").arg(errors.size()),
                                                    QStringLiteral("errorCountLine"));
    text_style::colour(errorCount, errors.empty() ? successGreen : errorRed);
    layout->addWidget(errorCount);
    addItemLines(layout, errors, QStringLiteral("errorLine"));

    if (!warnings.empty()) {
        layout->addSpacing(6);
        layout->addWidget(countLine(QStringLiteral("%1 aviso(s)").arg(warnings.size()),
                                    QStringLiteral("warningCountLine")));
        addItemLines(layout, warnings, QStringLiteral("warningLine"));
    }

    // Otherwise m_acceptance stays null, which setAccepted checks for.
    if (jsonIsTrueAt(validation, "requires_acceptance")) {
        m_acceptance = new QCheckBox(QStringLiteral(
            "Aceito criar categorias/perfis tributarios genericos indicados pela validacao."));
        m_acceptance->setObjectName(QStringLiteral("acceptanceCheckBox"));
        // Set before the signal is connected, so that restoring an earlier answer does not call
        // back.
        m_acceptance->setChecked(accepted);
        connect(m_acceptance, &QCheckBox::toggled, this,
                [callback = std::move(onAcceptedChanged)](bool checked) {
                    // An empty std::function would throw when called, so a caller may pass none.
                    if (callback)
                        callback(checked);
                });
        layout->addSpacing(6);
        layout->addWidget(m_acceptance);
    }
}

void ValidationPanel::setAccepted(bool accepted) {
    if (!m_acceptance || m_acceptance->isChecked() == accepted)
        return;
    // Blocks `toggled` until the function returns; without it, an owner that passes its own state
    // down would be called back with that state.
    const QSignalBlocker quiet(m_acceptance);
    m_acceptance->setChecked(accepted);
}
