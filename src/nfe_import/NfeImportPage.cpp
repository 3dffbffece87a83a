/*
 * Builds the NF-e import screen from four cards and ties it to one shared NfeImportPageState.
 * Control runs in a circle: a keystroke or click calls the state, the state emits changed(), and
 * render() copies its values back into the widgets. Button availability, chip ticks, status text
 * and the scan summary are thus read from the state on every render. The address and company
 * document fields differ: they are filled once, when built, and afterwards only send their text to
 * the state.
 */
#include "nfe_import/NfeImportPage.h"

#include "components/ActivityBar.h"
#include "components/ButtonLook.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/EnterKeys.h"
#include "components/FlowLayout.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/PageTitleBar.h"
#include "components/PlainText.h"
#include "components/Section.h"
#include "components/StatusViews.h"
#include "components/TextStyle.h"
#include "nfe_import/ScanSummary.h"
#include "nfe_import/ScanSummaryView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A toggle chip: a rounded, checkable button whose tint shows that it is selected.
QPushButton *chip(IconKind icon, const QString &text, const QString &objectName) {
    auto *button = new QPushButton(icons::icon(icon, colours::programGreen), text);
    button->setObjectName(objectName);
    button->setCheckable(true);
    // The base for the chip's shades: the checked background keeps this hue but fixes saturation
    // at 45 and lightness at 225 of 255, which gives a pale tint.
    const QColor green = colours::programGreen;
    // Border plus padding must stay equal in both looks: 1 + 6 = 7 px vertically and 1 + 14 = 15
    // px sideways, against 2 + 5 and 2 + 13 with focus. Rule order matters too: a chip both
    // checked and focused takes its background from :checked and its border from the later :focus.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                       " border-radius: 15px; padding: 6px 14px; }"
                       "QPushButton:checked { background: %3; border-color: %1; }"
                       // A ring in the padding's room, so the chip keeps its size.
                       "QPushButton:focus { outline: none; border: 2px solid %5;"
                       " padding: 5px 13px; }"
                       "QPushButton:disabled { color: %4; border-color: %4; }")
            .arg(green.darker(120).name(), colours::cardBorder.darker(125).name(),
                 QColor::fromHsl(green.hslHue(), 45, 225).name(),
                 colours::secondaryText.lighter(150).name(), green.name()));
    return button;
}

QWidget *card(const QString &title, QWidget *content, const QString &objectName) {
    auto *section = new Section(title, content);
    section->setObjectName(objectName);
    return section;
}

} // namespace

// `state` and `close` are moved into the base class, so the body must use m_state; the parameter
// is empty by then.
NfeImportPage::NfeImportPage(std::shared_ptr<NfeImportPageState> state, std::function<void()> close,
                             QWidget *parent)
    : ScreenPage(QStringLiteral("Importar NF-e"), std::move(state), std::move(close), parent) {
    setObjectName(QStringLiteral("nfeImportPage"));
    // The cards are built before the first render(), which uses their widgets without null checks.
    // They appear in the order listed.
    setCards({buildRetaguardaCard(), buildSourceCard(), buildStatusCard(), buildBatchCard()},
             {940, QStringLiteral("nfeScrollArea"), QStringLiteral("nfeBody"), true});

    // Connecting alone would leave the chips unticked and the batch label empty until the next
    // change, hence the direct render() that follows.
    connect(m_state.get(), &NfeImportPageState::changed, this, &NfeImportPage::render);
    render();
}

QWidget *NfeImportPage::buildRetaguardaCard() {
    // Read once, like the connected label below: renderState() touches neither, so a later change
    // of them in the state would not appear here.
    m_urlEdit = new QLineEdit(m_state->url());
    m_urlEdit->setObjectName(QStringLiteral("urlEdit"));
    connect(m_urlEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setUrl(text); });

    QWidget *content = form::serviceAddress(m_urlEdit, m_state->connectedLabel(),
                                            QStringLiteral("connectedLabel"));
    return card(QStringLiteral("Retaguarda"), content, QStringLiteral("retaguardaCard"));
}

QWidget *NfeImportPage::buildSourceCard() {
    m_documentEdit = new QLineEdit(m_state->companyDocument());
    m_documentEdit->setObjectName(QStringLiteral("companyDocumentEdit"));
    // Sends each edit to the state at once, so scanning and importing need not read the field.
    connect(m_documentEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setCompanyDocument(text); });

    m_productsChip =
        chip(IconKind::Inventory, QStringLiteral("Produtos"), QStringLiteral("productsChip"));
    // clicked comes from the person and carries the new tick, while setChecked() in renderState()
    // does not emit it. With toggled instead, each render that changed a tick would call back into
    // the state.
    connect(m_productsChip, &QPushButton::clicked, this,
            [this](bool checked) { m_state->setImportProducts(checked); });
    m_participantsChip =
        chip(IconKind::People, QStringLiteral("Participantes"), QStringLiteral("participantsChip"));
    connect(m_participantsChip, &QPushButton::clicked, this,
            [this](bool checked) { m_state->setImportParticipants(checked); });

    m_scanButton = form::actionButton(IconKind::Search, QStringLiteral("Conferir"),
                                      QStringLiteral("scanButton"), false);
    connect(m_scanButton, &QPushButton::clicked, this, [this] { m_state->scanSource(); });
    // Enter in the document field starts the same scan as the button.
    enter_keys::runOnEnter(m_documentEdit, [this] { m_state->scanSource(); });
    m_importButton = form::actionButton(IconKind::Download, QStringLiteral("Importar"),
                                        QStringLiteral("importButton"), true);
    connect(m_importButton, &QPushButton::clicked, this, [this] { m_state->import(); });

    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("sourceActions"));
    // The flow layout is installed on `actions`, which becomes the parent of the chips and buttons
    // added to it and deletes them with itself.
    auto *flow = new FlowLayout(actions, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(m_productsChip);
    flow->addWidget(m_participantsChip);
    flow->addWidget(m_scanButton);
    flow->addWidget(m_importButton);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(form::labelledField(
        new QLabel(QStringLiteral("CNPJ/CPF da empresa no Zelto e no w_nfe.emitente")),
        m_documentEdit));
    layout->addWidget(actions);
    return card(QStringLiteral("Origem NF-e"), content, QStringLiteral("sourceCard"));
}

QWidget *NfeImportPage::buildStatusCard() {
    // The panel supplies its own layout and content; the scan summary joins that layout, so both
    // share one card.
    m_status = statusPanel(QStringLiteral("statusLabel"));
    m_summary = new ScanSummaryView;
    m_status.layout->addWidget(m_summary);
    return card(QStringLiteral("Status"), m_status.content, QStringLiteral("statusCard"));
}

QWidget *NfeImportPage::buildBatchCard() {
    m_batchEdit = new QLineEdit(m_state->batchIdText());
    m_batchEdit->setObjectName(QStringLiteral("batchIdEdit"));
    // textEdited rather than textChanged: renderState() fills this field with setText(), which
    // does not emit textEdited, so a batch id coming from the state is not sent back to it.
    connect(m_batchEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setBatchIdText(text); });
    // Left empty here because its text depends on the state and is set on each render.
    m_batchLabel = new QLabel;
    m_batchLabel->setObjectName(QStringLiteral("batchIdLabel"));

    m_rollbackButton = form::actionButton(IconKind::Undo, QStringLiteral("Reverter"),
                                          QStringLiteral("rollbackButton"), false);
    connect(m_rollbackButton, &QPushButton::clicked, this, [this] { m_state->rollback(); });
    m_finalizeButton = form::actionButton(IconKind::Lock, QStringLiteral("Finalizar"),
                                          QStringLiteral("finalizeButton"), false);
    connect(m_finalizeButton, &QPushButton::clicked, this, [this] { m_state->finalize(); });

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Stretch 1 gives the field the row's spare width; the buttons keep their own and sit at the
    // bottom of the row.
    row->addWidget(form::labelledField(m_batchLabel, m_batchEdit), 1);
    row->addWidget(m_rollbackButton, 0, Qt::AlignBottom);
    row->addWidget(m_finalizeButton, 0, Qt::AlignBottom);
    return card(QStringLiteral("Lote"), content, QStringLiteral("batchCard"));
}

// renderState() can disable the very button that holds the keyboard focus, and Qt then moves the
// focus away. Refreshes therefore go through m_focus; call this, not renderState(), to update the
// page.
void NfeImportPage::render() {
    m_focus.render([this] { renderState(); });
}

// Copies state to widgets and nothing else, so it can run any number of times. A new widget that
// depends on the state needs its line here, or it keeps its first look.
void NfeImportPage::renderState() {
    const NfeImportPageState &state = *m_state;
    m_productsChip->setChecked(state.importProducts());
    m_participantsChip->setChecked(state.importParticipants());
    m_productsChip->setEnabled(state.chipsEnabled());
    m_participantsChip->setEnabled(state.chipsEnabled());
    m_scanButton->setEnabled(state.canScan());
    m_importButton->setEnabled(state.canImport());
    // Reverting and finalizing share one condition, while scanning and importing each have their
    // own.
    m_rollbackButton->setEnabled(state.canChangeBatch());
    m_finalizeButton->setEnabled(state.canChangeBatch());

    m_status.show(state.busy(), state.statusText());
    m_summary->setVisible(state.scanResult().has_value());
    // The result is optional and may be dereferenced only when present. Without one the view keeps
    // its former lines, but the line above has hidden it.
    if (state.scanResult())
        m_summary->setLines(ScanSummary(*state.scanResult()).lines());

    // The field below is rewritten only when its text differs, because setText() moves the cursor
    // to the end, which would disturb typing in the middle of the id.
    m_batchLabel->setText(state.batchFieldLabel());
    // An import writes the batch field; typing never reaches here with a different text.
    if (m_batchEdit->text() != state.batchIdText())
        m_batchEdit->setText(state.batchIdText());
}
