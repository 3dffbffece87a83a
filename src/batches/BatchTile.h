#pragma once

#include "batches/ImportBatch.h"
#include "components/Card.h"

#include <functional>

class QPushButton;

// One company of the batch list: a badge, "Empresa #<id> - <source>", the detail line (cut
// with an ellipsis when too long), the batch's date, and the buttons "Finalizar" and
// "Limpar empresa", which run the given actions.
class BatchTile : public Card {
    Q_OBJECT
public:
    BatchTile(const ImportBatch &batch, std::function<void()> finalize,
              std::function<void()> cleanup, QWidget *parent = nullptr);

    // Both buttons follow the screen's rule for this batch.
    void setActionsEnabled(bool enabled);

private:
    QPushButton *m_finalizeButton;
    QPushButton *m_cleanupButton;
};
