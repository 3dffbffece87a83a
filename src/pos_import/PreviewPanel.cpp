#include "pos_import/PreviewPanel.h"

#include "components/ActivityBar.h"
#include "components/ButtonLook.h"
#include "components/Card.h"
#include "components/Colours.h"
#include "components/CountTile.h"
#include "components/FlowLayout.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/InfoLine.h"
#include "components/PlainText.h"
#include "components/PreviewButtonRow.h"
#include "components/ProfileSelector.h"
#include "components/ScrollStop.h"
#include "components/Section.h"
#include "components/TextStyle.h"
#include "pos_import/CaxtorImportPageState.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A label of the program's own text that may change with the state. Qt derives its
// accessible name from the text, so the name follows every change.
QLabel *ownLabel(const QString &objectName, QWidget *parent = nullptr) {
    // The label starts empty; render() supplies the text of those made here.
    auto *label = plain_text::label({}, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

} // namespace

PreviewPanel::PreviewPanel(CaxtorImportPageState &state, std::function<void()> back,
                           QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_back(std::move(back)) {
    setObjectName(QStringLiteral("previewPanel"));

    auto *sections = new QWidget;
    sections->setObjectName(QStringLiteral("previewSections"));
    auto *sectionsLayout = new QVBoxLayout(sections);
    sectionsLayout->setContentsMargins(0, 0, 6, 0); // the cards keep clear of the scroll bar
    sectionsLayout->setSpacing(14);
    sectionsLayout->addWidget(buildCompanySection());
    sectionsLayout->addWidget(buildProfileSection());
    sectionsLayout->addWidget(buildRetaguardaSection());
    sectionsLayout->addWidget(buildCountsSection());
    sectionsLayout->addWidget(buildImportWarning());
    sectionsLayout->addStretch(1);

    auto *scroll = m_scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("previewScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(sections);
    scroll_stop::make(scroll, QStringLiteral("Leitura da base"));
    // The sections sit on the window's background, not on the scroll area's white base.
    scroll->viewport()->setAutoFillBackground(false);
    sections->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(scroll, 1);
    layout->addWidget(buildButtonRow());

    render();
}

// Creates only the empty column; showReading() fills m_companyLines.
QWidget *PreviewPanel::buildCompanySection() {
    auto *content = new QWidget;
    m_companyLines = new QVBoxLayout(content);
    m_companyLines->setContentsMargins(0, 0, 0, 0);
    m_companyLines->setSpacing(2);
    auto *section = new Section(QStringLiteral("Empresa localizada"), content);
    section->setObjectName(QStringLiteral("companySection"));
    return section;
}

QWidget *PreviewPanel::buildProfileSection() {
    m_profileSelector =
        new ProfileSelector([this](ImportProfile profile) { m_state.setImportProfile(profile); });
    m_stockHint = ownLabel(QStringLiteral("stockOptionHint"));
    auto *stockOption = new StockOption(
        QStringLiteral("Importar quantidade de estoque"),
        QStringLiteral("importStockQuantityCheckBox"), m_stockHint,
        [this](bool checked) { m_state.setImportStockQuantity(checked); }, 6);
    m_stockCheckBox = stockOption->checkBox();

    m_profileNote = ownLabel(QStringLiteral("importProfileNote"));
    text_style::secondary(m_profileNote);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_profileSelector);
    layout->addSpacing(8);
    layout->addWidget(stockOption);
    layout->addSpacing(6);
    layout->addWidget(m_profileNote);
    auto *section = new Section(QStringLiteral("Tipo de importacao"), content);
    section->setObjectName(QStringLiteral("importProfileSection"));
    return section;
}

QWidget *PreviewPanel::buildRetaguardaSection() {
    m_urlEdit = new QLineEdit;
    m_urlEdit->setObjectName(QStringLiteral("retaguardaUrlEdit"));
    m_urlEdit->setText(m_state.retaguardaUrl());
    connect(m_urlEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state.setRetaguardaUrl(text); });

    m_tokenEdit = new QLineEdit;
    m_tokenEdit->setObjectName(QStringLiteral("retaguardaTokenEdit"));
    m_tokenEdit->setEchoMode(QLineEdit::Password);
    m_tokenEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    m_tokenEdit->setText(m_state.retaguardaToken());
    connect(m_tokenEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state.setRetaguardaToken(text); });

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(form::labelledField(QStringLiteral("URL"), m_urlEdit), 2);
    row->addWidget(form::labelledField(QStringLiteral("Token"), m_tokenEdit), 1);
    auto *section = new Section(QStringLiteral("Retaguarda"), content);
    section->setObjectName(QStringLiteral("retaguardaSection"));
    return section;
}

QWidget *PreviewPanel::buildCountsSection() {
    auto *content = new QWidget;
    m_countTiles = new FlowLayout(content, 10);
    auto *section = new Section(QStringLiteral("Resumo da base"), content);
    section->setObjectName(QStringLiteral("countsSection"));
    return section;
}

QWidget *PreviewPanel::buildImportWarning() {
    auto *box = new Card(colours::warningBackground, colours::warningBorder);
    box->setObjectName(QStringLiteral("importWarningBox"));
    auto *text = plain_text::label(CaxtorImportPageState::importWarningText(), box);
    text->setObjectName(QStringLiteral("importWarningText"));
    text->setWordWrap(true);
    text_style::colour(text, colours::warningText);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(ActivityBar::thin(QStringLiteral("importWarningProgressBar")));
    layout->addWidget(text);
    m_importWarning = box;
    return box;
}

QWidget *PreviewPanel::buildButtonRow() {
    m_buttons = previewButtonRow(
        QStringLiteral("startImportButton"), this, [this] { m_state.saveReport(); },
        [this] {
            if (m_back)
                m_back();
        },
        [this] { m_state.confirmStartImport(); });
    return m_buttons.row;
}

// Clears the old reading before checking for a new one, so when the state has no preview both
// lists end up empty instead of showing the previous database.
void PreviewPanel::showReading() {
    // takeAt() hands the item over to the caller, and a layout item does not own its widget, so
    // both are deleted. Taking index 0 each time works because the remaining items move up, until
    // null ends the loop.
    while (QLayoutItem *item = m_companyLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem *item = m_countTiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_scroll->verticalScrollBar()->setValue(0); // a new database is read from its company down
    const auto &preview = m_state.preview();
    if (!preview)
        return;

    const CompanyPreview &company = preview->company;
    auto line = [this](const char *label, const QString &value) {
        m_companyLines->addWidget(new InfoLine(QString::fromUtf8(label), value));
    };
    // fromStdString() reads the bytes as UTF-8, so the preview's strings must be in that encoding.
    auto text = [](const std::string &value) { return QString::fromStdString(value); };
    line("Razao social", text(company.legal_name));
    line("Fantasia", text(company.trade_name));
    line("CPF/CNPJ", text(company.document));
    line("Inscricao estadual", text(company.state_registration));
    line("Telefone", text(company.phone));
    line("E-mail", text(company.email));
    line("Endereco", text(company.address));
    line("Cidade/UF", m_state.cityState());

    // Tiles appear in the order in which counts is iterated; no sorting happens here.
    for (const auto &[label, count] : preview->counts)
        m_countTiles->addWidget(new CountTile(text(label), count));
}

void PreviewPanel::render() {
    m_profileSelector->setProfile(m_state.importProfile());

    // Disabled with movements, yet still showing the stored choice.
    m_stockCheckBox->setChecked(m_state.importStockQuantity());
    m_stockCheckBox->setEnabled(m_state.stockOptionEnabled());
    m_stockHint->setText(m_state.stockOptionHint());
    m_stockCheckBox->setAccessibleDescription(m_stockHint->text());
    m_profileNote->setText(m_state.profileNote());

    // Only a change from elsewhere is written back: the person's cursor stays where it is.
    if (m_urlEdit->text() != m_state.retaguardaUrl())
        m_urlEdit->setText(m_state.retaguardaUrl());
    if (m_tokenEdit->text() != m_state.retaguardaToken())
        m_tokenEdit->setText(m_state.retaguardaToken());

    const bool warn = m_state.showsImportWarning();
    if (warn && m_importWarning->isHidden()) {
        m_importWarning->show();
        // Brought into view once laid out; the person may be looking at the top of the list.
        QTimer::singleShot(0, this, [this] {
            if (m_importWarning->isVisible())
                m_scroll->ensureWidgetVisible(m_importWarning);
        });
    } else if (!warn) {
        m_importWarning->hide();
    }

    m_buttons.render(m_state.startButtonText(), m_state.importing(), m_state.canGoBack(),
                     m_state.canStart(), m_state.showsSaveReport(), m_state.canSaveReport());
}
