/*
 * Shows one reading of the back-office folder as a scrolling column of cards above a fixed button
 * row, and forwards the user's choices to the page state. The constructor builds the lasting
 * widgets once, while showReading() empties and refills the three layouts whose contents belong to
 * a single reading. render() copies the state's current values into the lasting widgets and leaves
 * the reading's parts alone, so a new reading needs showReading() as well. The panel stores
 * neither the reading nor the choices; it holds the state by reference, so the state must outlive
 * it.
 */
#include "backoffice_import/RetaguardaPreviewPanel.h"

#include "backoffice_import/RetaguardaImportPageState.h"
#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/CountTile.h"
#include "components/FlowLayout.h"
#include "components/Icons.h"
#include "components/InfoLine.h"
#include "components/NoticeBox.h"
#include "components/PlainText.h"
#include "components/PreviewButtonRow.h"
#include "components/ProfileSelector.h"
#include "components/ScrollStop.h"
#include "components/Section.h"
#include "components/TextStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Wrapping matters here because the scroll area never scrolls sideways: a long sentence on one
// line would be cut off.
QLabel *wrappedText(const QString &text, const QString &objectName) {
    auto *label = plain_text::label(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// The widgets arrive without a parent; addWidget() hands them to content, which deletes them along
// with itself.
QWidget *column(const QList<QWidget *> &widgets, int spacing = 2) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return content;
}

// A reading without a main company still gets its card, with a sentence in place of the four
// lines.
QWidget *companySection(const RetaguardaPreview &reading) {
    QWidget *content;
    if (!reading.main_company) {
        content = wrappedText(QStringLiteral("Empresa principal nao localizada no NUMAUT."),
                              QStringLiteral("noMainCompanyText"));
    } else {
        const RetaguardaCompany &company = *reading.main_company;
        content = column({new InfoLine(QStringLiteral("Razao social"), company.legal_name),
                          new InfoLine(QStringLiteral("Fantasia"), company.trade_name),
                          new InfoLine(QStringLiteral("CPF/CNPJ"), company.document),
                          new InfoLine(QStringLiteral("Cidade/UF"), retaguardaCityState(company))});
    }
    auto *section = new Section(QStringLiteral("Empresa principal"), content);
    section->setObjectName(QStringLiteral("mainCompanySection"));
    return section;
}

// Builds one line per branch, labelled with its legacy id. A branch "2" named "Filial Sul", with
// no document and linked to the main company, reads "Filial Sul | vinculada a principal"; the
// empty document is left out, so no doubled separator appears.
QWidget *branchesSection(const RetaguardaPreview &reading) {
    QList<QWidget *> lines;
    for (const RetaguardaBranch &branch : reading.branches) {
        QStringList parts{branch.name};
        if (!branch.document.isEmpty())
            parts << branch.document;
        parts << (branch.linked_to_main ? QStringLiteral("vinculada a principal")
                                        : QStringLiteral("documento proprio"));
        lines << new InfoLine(branch.legacy_id, parts.join(QStringLiteral(" | ")));
    }
    // Without a branch the card would be blank, so a sentence takes the place of the lines.
    if (lines.isEmpty())
        lines << wrappedText(QStringLiteral("Nenhuma filial ativa localizada no CADEMP."),
                             QStringLiteral("noBranchesText"));
    auto *section = new Section(QStringLiteral("Filiais localizadas"), column(lines));
    section->setObjectName(QStringLiteral("branchesSection"));
    return section;
}

} // namespace

RetaguardaPreviewPanel::RetaguardaPreviewPanel(RetaguardaImportPageState &state,
                                               std::function<void()> back, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_back(std::move(back)) {
    setObjectName(QStringLiteral("retaguardaPreviewPanel"));

    // One reading's parts before and after the counts. The counts' card with "Ver arquivos" is
    // built once, here: a button made later would come last in the Tab order.
    auto *readingParts = new QWidget;
    // These two layouts stay for the panel's lifetime as empty holders at fixed places in the
    // column; showReading() changes their contents, never their position, which keeps the counts'
    // card between them.
    m_readingParts = new QVBoxLayout(readingParts);
    m_readingParts->setContentsMargins(0, 0, 0, 0);
    m_readingParts->setSpacing(14);
    auto *notices = new QWidget;
    m_notices = new QVBoxLayout(notices);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(14);

    auto *sections = new QWidget;
    sections->setObjectName(QStringLiteral("previewSections"));
    auto *sectionsLayout = new QVBoxLayout(sections);
    sectionsLayout->setContentsMargins(0, 0, 6, 0); // the cards keep clear of the scroll bar
    sectionsLayout->setSpacing(14);
    sectionsLayout->addWidget(readingParts);
    sectionsLayout->addWidget(buildCountsSection());
    sectionsLayout->addWidget(notices);
    sectionsLayout->addWidget(buildProfileSection());
    // Takes up the spare height, so a short reading keeps its cards at the top instead of
    // spreading them out.
    sectionsLayout->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("previewScrollArea"));
    // Makes the content follow the viewport's width, which the wrapped texts and the flowing count
    // tiles need to break their lines.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(sections);
    scroll_stop::make(m_scroll, QStringLiteral("Leitura da base"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches the content's background filling on.
    sections->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The stretch gives the scroll area all the spare height; the button row sits outside it and
    // stays in view while the cards scroll.
    layout->addWidget(m_scroll, 1);
    layout->addWidget(buildButtonRow());

    // Comes last because render() uses widgets that the build functions above create. The
    // reading's parts stay empty until showReading() is called.
    render();
}

QWidget *RetaguardaPreviewPanel::buildCountsSection() {
    auto *tiles = new QWidget;
    m_countTiles = new FlowLayout(tiles, 10);
    auto *filesButton = new QPushButton(icons::icon(IconKind::FolderOpen, colours::programGreen),
                                        QStringLiteral("Ver arquivos"));
    filesButton->setObjectName(QStringLiteral("showFilesButton"));
    button_look::outlined(filesButton);
    // The returned task is dropped: the coroutine carries on by itself and the click handler does
    // not wait for it.
    connect(filesButton, &QPushButton::clicked, this, [this] { m_state.showFilesDialog(); });
    auto *counts = column({tiles}, 10);
    // Placed beside the tiles, not among them, so that emptying m_countTiles spares the button.
    counts->layout()->addWidget(filesButton);
    // Without an alignment the vertical layout would stretch the button across the card.
    counts->layout()->setAlignment(filesButton, Qt::AlignLeft);
    auto *section = new Section(QStringLiteral("Resumo da base"), counts);
    section->setObjectName(QStringLiteral("countsSection"));
    return section;
}

QWidget *RetaguardaPreviewPanel::buildProfileSection() {
    m_profileSelector =
        new ProfileSelector([this](ImportProfile profile) { m_state.setImportProfile(profile); });
    const QString hintText =
        QStringLiteral("Usa Estoque.And para criar inventario inicial por CODIGO + EMPRESA + "
                       "ESTOQUE.");
    auto *stockOption = new StockOption(
        QStringLiteral("Lancar estoque inicial"), QStringLiteral("initialStockCheckBox"),
        wrappedText(hintText, QStringLiteral("initialStockHint")),
        [this](bool checked) { m_state.setImportStockQuantity(checked); }, 2);
    m_stockCheckBox = stockOption->checkBox();
    // Repeats the visible hint for screen readers, which would not otherwise connect that separate
    // label with the check box.
    m_stockCheckBox->setAccessibleDescription(hintText);
    // Kept apart from the check box so that render() can hide the option together with its hint.
    m_stockOption = stockOption;
    m_stockOption->setObjectName(QStringLiteral("initialStockOption"));

    auto *notice = wrappedText(
        QStringLiteral("A proxima etapa vai criar lote reversivel. Empresa existente sera apenas "
                       "vinculada; empresa nova so sera criada quando o documento nao existir."),
        QStringLiteral("batchNotice"));
    text_style::secondary(notice);

    // Starts empty; render() supplies both text and colour.
    m_statusLine = wrappedText({}, QStringLiteral("importStatusLine"));

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_profileSelector);
    layout->addWidget(m_stockOption);
    layout->addWidget(notice);
    layout->addWidget(m_statusLine);
    auto *section = new Section(QStringLiteral("Tipo de importacao"), content);
    section->setObjectName(QStringLiteral("importProfileSection"));
    return section;
}

QWidget *RetaguardaPreviewPanel::buildButtonRow() {
    m_buttons = previewButtonRow(
        QStringLiteral("startBatchButton"), this, [this] { m_state.saveReport(); },
        [this] {
            // An empty std::function throws when called, so a panel made without a back action
            // ignores the button.
            if (m_back)
                m_back();
        },
        [this] { m_state.confirmStartImport(); });
    return m_buttons.row;
}

void RetaguardaPreviewPanel::showReading() {
    // takeAt() passes the item to the caller but the item does not own its widget, so both are
    // deleted. Index 0 is taken each time because the remaining items move up; a null item ends
    // the loop.
    for (QLayout *parts : std::initializer_list<QLayout *>{m_readingParts, m_countTiles, m_notices})
        while (QLayoutItem *item = parts->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    m_scroll->verticalScrollBar()->setValue(0); // a new reading is read from the top
    // Checked after the clearing, so a state without a reading leaves no cards of the previous one
    // behind.
    const auto &reading = m_state.preview();
    if (!reading)
        return;

    m_readingParts->addWidget(companySection(*reading));
    m_readingParts->addWidget(branchesSection(*reading));

    for (const auto &[label, count] : reading->counts)
        m_countTiles->addWidget(new CountTile(label, count));

    // Three warnings and no blockers give one box with three texts; an empty list adds no box.
    // Warnings come above blockers.
    if (!reading->warnings.isEmpty()) {
        auto *box = new NoticeBox(colours::warningBackground, colours::warningBorder,
                                  colours::warningText, reading->warnings);
        box->setObjectName(QStringLiteral("warningsBox"));
        m_notices->addWidget(box);
    }
    if (!reading->blockers.isEmpty()) {
        auto *box = new NoticeBox(colours::blockingBackground, colours::blockingBorder,
                                  colours::blockingText, reading->blockers);
        box->setObjectName(QStringLiteral("blockersBox"));
        m_notices->addWidget(box);
    }
}

void RetaguardaPreviewPanel::render() {
    const bool withMovements = m_state.importProfile() == ImportProfile::withMovements;
    m_profileSelector->setProfile(m_state.importProfile());
    m_stockOption->setVisible(!withMovements);
    // Setting the value already shown emits no signal, so following the state after a click does
    // not start another round.
    m_stockCheckBox->setChecked(m_state.importStockQuantity());

    m_statusLine->setText(m_state.importStatusLine());
    text_style::colour(m_statusLine, m_state.importStatusAllowed() ? colours::programGreen
                                                                   : colours::blockingText);

    // During a batch the button reads "Iniciando..." and going back, starting and saving are all
    // refused, even if "Salvar relatorio" is still shown from an earlier batch.
    const bool starting = m_state.starting();
    m_buttons.render(starting ? QStringLiteral("Iniciando...") : QStringLiteral("Iniciar lote"),
                     starting, m_state.canGoBack(), m_state.canStart(), m_state.showsSaveReport(),
                     m_state.canSaveReport());
}
