#pragma once

#include "service/Json.h"
#include "spreadsheet_import/SpreadsheetVerdict.h"

#include <QWidget>
#include <functional>

class QCheckBox;

// The service's verdict on a sheet: the error count (red) or "Sem erros bloqueantes."
// (green), the first 20 errors, the warning count and the first 20 warnings, and, when the
// service asks for it, the acceptance check box. Items are shown as plain text.
class ValidationPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int listedItems = verdictListedItems;

    // onAcceptedChanged receives the check box's new value.
    ValidationPanel(const Json &validation, bool accepted,
                    std::function<void(bool)> onAcceptedChanged, QWidget *parent = nullptr);

    // Ticks the check box (when there is one) without calling back.
    void setAccepted(bool accepted);

private:
    QCheckBox *m_acceptance = nullptr;
};
