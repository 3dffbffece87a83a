/*
 * Builds the spreadsheet import screen from four cards and keeps its widgets in step with a
 * SpreadsheetImportPageState. Control runs in a circle: a widget's signal calls a method of the
 * state, the state's changed signal calls render, and renderState writes the state's values back
 * into the widgets. What is enabled, checked or shown is decided by the state, not here. The build
 * functions set the widget pointers that renderState uses, so they have to run before the first
 * render.
 */
#include "spreadsheet_import/SpreadsheetImportPage.h"

#include "components/ActivityBar.h"
#include "components/ButtonLook.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/FlowLayout.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/PageTitleBar.h"
#include "components/PlainText.h"
#include "components/Section.h"
#include "components/StatusViews.h"
#include "components/TextStyle.h"
#include "spreadsheet_import/SheetGlyphs.h"
#include "spreadsheet_import/ValidationPanel.h"

#include <QButtonGroup>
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

QLineEdit *lineEdit(const QString &objectName, const QString &text = {}) {
    auto *edit = new QLineEdit(text);
    edit->setObjectName(objectName);
    return edit;
}

Section *section(const QString &title, const QString &objectName, QWidget *content) {
    auto *card = new Section(title, content);
    card->setObjectName(objectName);
    // The titles are short; a wrapping title would reserve the height of a second line,
    // since the scroll area does not pass the width down to ask for the real height.
    if (auto *titleLabel = card->findChild<QLabel *>(QStringLiteral("sectionTitle")))
        titleLabel->setWordWrap(false);
    return card;
}

} // namespace

SpreadsheetImportPage::SpreadsheetImportPage(std::shared_ptr<SpreadsheetImportPageState> state,
                                             std::function<void()> close, QWidget *parent)
    : ScreenPage(QStringLiteral("Importar Planilha"), std::move(state), std::move(close), parent) {
    setObjectName(QStringLiteral("spreadsheetImportPage"));

    // The braces call the four builders in the written order. They read m_state, because the state
    // parameter has already been moved to the base class and is empty here.
    setCards({buildRetaguardaSection(), buildSpreadsheetSection(), buildStatusSection(),
              buildRollbackSection()},
             {940, QStringLiteral("spreadsheetScrollArea"), QStringLiteral("spreadsheetSections"),
              true});

    // With the page as receiver, the connection ends when the page is destroyed, even if the
    // shared state lives on.
    connect(m_state.get(), &SpreadsheetImportPageState::changed, this,
            &SpreadsheetImportPage::render);
    // The signal tells only of later changes, so the first display needs a call of its own.
    render();
}

QWidget *SpreadsheetImportPage::buildRetaguardaSection() {
    m_urlEdit = lineEdit(QStringLiteral("urlEdit"), m_state->urlText());
    // textEdited is sent for the person's typing but not for setText. That keeps renderState's own
    // writes from coming back to the state as if they had been typed; textChanged would send them
    // round again.
    connect(m_urlEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setUrlText(text); });
    // The connected line is read once, while the page is built; renderState does not refresh it.
    QWidget *content =
        form::serviceAddress(m_urlEdit, m_state->connectedLine(), QStringLiteral("connectedLine"));
    return section(QStringLiteral("Retaguarda"), QStringLiteral("retaguardaSection"), content);
}

QWidget *SpreadsheetImportPage::buildSpreadsheetSection() {
    // Starts empty, unlike the URL field: the first render fills in the state's text if there is
    // one.
    m_documentEdit = lineEdit(QStringLiteral("companyDocumentEdit"));
    connect(m_documentEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setCompanyDocument(text); });

    const QColor green = colours::programGreen;
    m_productsButton =
        form::segment(icons::icon(IconKind::Inventory, green), QStringLiteral("Produtos"),
                      QStringLiteral("productsButton"), form::SegmentSide::First, true);
    m_customersButton =
        form::segment(sheetIcon(SheetGlyph::People, green), QStringLiteral("Clientes"),
                      QStringLiteral("customersButton"), form::SegmentSide::Second, true);
    // The exclusive group keeps one of the two types checked at a time. A click moves the mark at
    // once, and the next render sets it again from the state.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_productsButton);
    group->addButton(m_customersButton);
    // clicked answers to a click and not to setChecked, so marking a button in renderState does
    // not select a type again.
    connect(m_productsButton, &QPushButton::clicked, this,
            [this] { m_state->setSelectedType(SpreadsheetType::products); });
    connect(m_customersButton, &QPushButton::clicked, this,
            [this] { m_state->setSelectedType(SpreadsheetType::customers); });

    auto *selector = new QWidget;
    selector->setObjectName(QStringLiteral("spreadsheetTypeSelector"));
    auto *selectorRow = new QHBoxLayout(selector);
    selectorRow->setContentsMargins(0, 0, 0, 0);
    selectorRow->setSpacing(0);
    // Adding the buttons to the selector's own layout makes them its children, so they are deleted
    // with it.
    selectorRow->addWidget(m_productsButton);
    selectorRow->addWidget(m_customersButton);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(12);
    // The stretch of 1 gives the field the spare width. The selector keeps its own width and sits
    // at the bottom, level with the edit and not with the label above it.
    fieldRow->addWidget(
        form::labelledField(new QLabel(QStringLiteral("CNPJ/CPF da empresa")), m_documentEdit), 1);
    fieldRow->addWidget(selector, 0, Qt::AlignBottom);

    m_templateButton =
        form::actionButton(icons::icon(IconKind::Download, green), QStringLiteral("Baixar modelo"),
                           QStringLiteral("downloadTemplateButton"));
    m_pickButton = form::actionButton(icons::icon(IconKind::FolderOpen, green),
                                      QStringLiteral("Selecionar XLSX"),
                                      QStringLiteral("pickSpreadsheetButton"));
    m_validateButton =
        form::actionButton(sheetIcon(SheetGlyph::CheckList, green), QStringLiteral("Validar"),
                           QStringLiteral("validateButton"));
    m_importButton =
        form::actionButton(icons::icon(IconKind::CloudUpload, Qt::white),
                           QStringLiteral("Importar"), QStringLiteral("importButton"), true);
    // The handlers check nothing themselves. A disabled button sends no click, and renderState
    // enables each one from the state's matching can... method, so a new action needs its line
    // there as well.
    connect(m_templateButton, &QPushButton::clicked, this, [this] { m_state->downloadTemplate(); });
    connect(m_pickButton, &QPushButton::clicked, this, [this] { m_state->pickSpreadsheet(); });
    connect(m_validateButton, &QPushButton::clicked, this, [this] { m_state->validate(); });
    connect(m_importButton, &QPushButton::clicked, this, [this] { m_state->importRows(); });
    auto *buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("spreadsheetButtons"));
    auto *flow = new FlowLayout(buttons, 10);
    for (QPushButton *button : {m_templateButton, m_pickButton, m_validateButton, m_importButton})
        flow->addWidget(button);

    // A path chosen by the person: plain text.
    m_fileLabel = plain_text::label();
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_fileLabel->setWordWrap(true);
    // Lets the person select the path with the mouse and copy it.
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_style::secondary(m_fileLabel);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // fieldRow was made without a parent. Adding it here hands it to the outer layout and makes
    // its widgets children of content.
    layout->addLayout(fieldRow);
    layout->addWidget(buttons);
    layout->addWidget(m_fileLabel);
    return section(QStringLiteral("Planilha"), QStringLiteral("spreadsheetSection"), content);
}

QWidget *SpreadsheetImportPage::buildStatusSection() {
    // Kept as a member because renderState updates its text and later adds the validation panel to
    // its layout.
    m_status = statusPanel(QStringLiteral("statusText"));
    return section(QStringLiteral("Status"), QStringLiteral("statusSection"), m_status.content);
}

QWidget *SpreadsheetImportPage::buildRollbackSection() {
    m_batchIdEdit = lineEdit(QStringLiteral("batchIdEdit"));
    connect(m_batchIdEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setBatchIdText(text); });
    // Created without text; renderState sets it from the state's batchIdLabel at each pass.
    m_batchIdLabel = new QLabel;
    m_batchIdLabel->setObjectName(QStringLiteral("batchIdLabel"));
    m_rollbackButton =
        form::actionButton(sheetIcon(SheetGlyph::Undo, colours::programGreen),
                           QStringLiteral("Reverter"), QStringLiteral("rollbackButton"));
    connect(m_rollbackButton, &QPushButton::clicked, this, [this] { m_state->rollback(); });

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(form::labelledField(m_batchIdLabel, m_batchIdEdit), 1);
    row->addWidget(m_rollbackButton, 0, Qt::AlignBottom);
    return section(QStringLiteral("Reverter lote de planilha"), QStringLiteral("rollbackSection"),
                   content);
}

void SpreadsheetImportPage::render() {
    // The constructor and the changed signal both come through here, so that renderState runs
    // under m_focus. It can disable or delete the very widget that has the keyboard focus.
    m_focus.render([this] { renderState(); });
}

void SpreadsheetImportPage::renderState() {
    const SpreadsheetImportPageState &state = *m_state;

    const bool products = state.selectedType() == SpreadsheetType::products;
    // Both calls are needed. The checked button of an exclusive group ignores setChecked(false),
    // so in a change from products to customers the first call does nothing and the second one
    // moves the mark.
    m_productsButton->setChecked(products);
    m_customersButton->setChecked(!products);
    m_productsButton->setEnabled(state.canChangeType());
    m_customersButton->setEnabled(state.canChangeType());

    m_templateButton->setEnabled(state.canDownloadTemplate());
    m_pickButton->setEnabled(state.canPickSpreadsheet());
    m_validateButton->setEnabled(state.canValidate());
    m_importButton->setEnabled(state.canImport());
    m_rollbackButton->setEnabled(state.canRollback());

    plain_text::show(m_fileLabel, state.fileLabel());
    // Hidden while empty, so that the layout leaves no gap for it.
    m_fileLabel->setVisible(!state.fileLabel().isEmpty());

    m_status.show(state.busy(), state.statusText());

    // The panel is rebuilt only when the serial differs from the one shown. If it goes from 1 to
    // 2, the old panel is replaced; further renders at 2 keep the same widget and only update its
    // accepted mark.
    if (state.validationSerial() != m_shownValidation) {
        // Deleting the panel also takes it out of the layout, and deleting null does nothing. It
        // happens at once, so the serial must not change while a signal of the panel itself is
        // being handled.
        delete m_validationPanel;
        // Cleared because the new serial may come without a validation; the test further down
        // would otherwise use a deleted panel.
        m_validationPanel = nullptr;
        if (state.validation()) {
            m_validationPanel =
                new ValidationPanel(*state.validation(), state.accepted(),
                                    [this](bool accepted) { m_state->setAccepted(accepted); });
            m_status.layout->addWidget(m_validationPanel);
        }
        // Recorded even when there is no panel to show, so that the next render does not repeat
        // the exchange.
        m_shownValidation = state.validationSerial();
    }
    // A panel that was kept learns here of an acceptance changed since it was built.
    if (m_validationPanel)
        m_validationPanel->setAccepted(state.accepted());

    m_batchIdLabel->setText(state.batchIdLabel());
    // Only a change from elsewhere is written back: the person's cursor stays where it is.
    if (m_urlEdit->text() != state.urlText())
        m_urlEdit->setText(state.urlText());
    if (m_documentEdit->text() != state.companyDocument())
        m_documentEdit->setText(state.companyDocument());
    if (m_batchIdEdit->text() != state.batchIdText())
        m_batchIdEdit->setText(state.batchIdText());
}
