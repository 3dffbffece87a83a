/*
 * Builds the card for one import batch: a badge icon, three lines of text and two buttons that run
 * the callbacks given by the owner. The detail line shortens itself to the room the layout leaves,
 * and both buttons can be switched on or off together.
 */
#include "batches/BatchTile.h"

#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/PlainText.h"
#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One line of outside text, cut at the end with an ellipsis when the tile is too narrow; the
// whole text stays reachable as the tool tip.
class ElidedLine : public QLabel {
public:
    explicit ElidedLine(const QString &text, QWidget *parent = nullptr)
        : QLabel(parent)
        , m_text(plain_text::readable(text)) {
        setObjectName(QStringLiteral("batchDetail"));
        setMinimumWidth(60);
        // Ignored lets the layout squeeze the line below its text width, down to the minimum
        // above; otherwise a long text would push the buttons aside.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The whole line stays reachable when the tile cuts it.
        setToolTip(m_text);
        setAccessibleName(m_text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        // Cut anew at each change of width, since the cut made in the constructor precedes any
        // layout.
        elide();
    }

private:
    void elide() {
        // Starts from the full m_text and not from the label's current text, so a widened tile
        // gets back what was cut.
        plain_text::show(this, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

    QString m_text;
};

QPushButton *actionButton(IconKind icon, const QString &text, const QString &objectName,
                          std::function<void()> action, QWidget *parent) {
    auto *button = form::actionButton(icon, text, objectName);
    button->setParent(parent);
    // The lambda owns the callback and goes away with the button. Calling an empty std::function
    // would throw, so a tile built without an action has a button that does nothing.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

BatchTile::BatchTile(const ImportBatch &batch, std::function<void()> finalize,
                     std::function<void()> cleanup, QWidget *parent)
    : Card(parent) {
    setObjectName(QStringLiteral("batchTile"));
    setAccessibleName(batchTitleLine(batch));
    // Maximum keeps the tile from growing taller than its content when the list has height to
    // spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *badge = new Card(colours::tileBackground, colours::cardBorder, this);
    badge->setObjectName(QStringLiteral("batchBadge"));
    badge->setFixedSize(44, 44);
    auto *badgeIcon = new QLabel(badge);
    badgeIcon->setPixmap(icons::pixmap(IconKind::Inventory, colours::programGreen, 24));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(badgeIcon, 0, Qt::AlignCenter);

    auto *title = text_style::label(batchTitleLine(batch), QStringLiteral("batchTitle"), this);
    text_style::semibold(title);
    auto *detail = new ElidedLine(batchDetailLine(batch), this);
    auto *createdAt = text_style::label(batch.createdAt, QStringLiteral("batchCreatedAt"), this);
    text_style::secondary(createdAt);

    // Has no parent yet; row takes it over in addLayout() below.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title);
    texts->addWidget(detail);
    texts->addWidget(createdAt);

    m_finalizeButton = actionButton(IconKind::Lock, QStringLiteral("Finalizar"),
                                    QStringLiteral("finalizeButton"), std::move(finalize), this);
    m_cleanupButton = actionButton(IconKind::Delete, QStringLiteral("Limpar empresa"),
                                   QStringLiteral("cleanupButton"), std::move(cleanup), this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    row->addWidget(badge, 0, Qt::AlignTop);
    // The only item with a stretch factor: spare width goes to the texts, while badge and buttons
    // keep their size.
    row->addLayout(texts, 1);
    row->addWidget(m_finalizeButton, 0, Qt::AlignVCenter);
    row->addWidget(m_cleanupButton, 0, Qt::AlignVCenter);
}

void BatchTile::setActionsEnabled(bool enabled) {
    m_finalizeButton->setEnabled(enabled);
    m_cleanupButton->setEnabled(enabled);
}
