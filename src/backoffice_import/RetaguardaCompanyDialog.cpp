#include "backoffice_import/RetaguardaCompanyDialog.h"

#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "components/Card.h"
#include "components/Colours.h"
#include "components/EnterKeys.h"
#include "components/Icons.h"
#include "components/PlainText.h"
#include "components/ScreenFit.h"
#include "components/TextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QColor confirmedBorder(0x1E, 0x7F, 0x5C);
const QColor pendingBorder(0xC4, 0x7A, 0x00);
} // namespace

// One company: its title, the legacy document, the change check box, the document field with
// "Buscar" and the status line, framed green when confirmed and amber otherwise.
class RetaguardaCompanyDialog::CompanyCard : public QWidget {
public:
    CompanyCard(RetaguardaCompanyDialogModel &model, int index)
        : m_model(model)
        , m_index(index) {
        setObjectName(QStringLiteral("companyCard%1").arg(index));

        auto *title = plain_text::label(model.companyTitle(index));
        title->setObjectName(QStringLiteral("companyTitle"));
        text_style::semibold(title);
        title->setWordWrap(true);

        auto *original = plain_text::label(model.originalDocumentLine(index));
        original->setObjectName(QStringLiteral("originalDocument"));
        original->setVisible(!model.originalDocumentLine(index).isEmpty());

        m_changed = new QCheckBox(QStringLiteral("Troca de CNPJ/CPF para uma empresa nova"));
        m_changed->setObjectName(QStringLiteral("documentChangedCheckBox"));
        const QString hintText =
            QStringLiteral("Marque quando a base antiga pertence a um documento antigo e a "
                           "importacao deve entrar no documento novo.");
        m_changed->setAccessibleDescription(hintText);
        auto *hint = plain_text::label(hintText);
        hint->setWordWrap(true);
        text_style::secondary(hint);
        const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        hint->setContentsMargins(indent, 0, 0, 0);
        connect(m_changed, &QCheckBox::clicked, this,
                [this](bool ticked) { m_model.setDocumentChanged(m_index, ticked); });

        m_document = new QLineEdit;
        m_document->setObjectName(QStringLiteral("documentEdit"));
        m_documentLabel = new QLabel;
        m_documentLabel->setTextFormat(Qt::PlainText);
        m_documentLabel->setBuddy(m_document);
        text_style::secondary(m_documentLabel);
        connect(m_document, &QLineEdit::textEdited, this,
                [this](const QString &text) { m_model.editDocument(m_index, text); });

        auto *search = new QPushButton(icons::icon(IconKind::Search, colours::programGreen),
                                       QStringLiteral("Buscar"));
        search->setObjectName(QStringLiteral("searchIssuerButton"));
        connect(search, &QPushButton::clicked, this, [this] { m_model.search(m_index); });
        enter_keys::runOnEnter(m_document, [this] { m_model.search(m_index); });

        m_status = plain_text::label();
        m_status->setObjectName(QStringLiteral("companyStatus"));
        m_status->setWordWrap(true);

        auto *fieldRow = new QHBoxLayout;
        fieldRow->setSpacing(8);
        fieldRow->addWidget(m_document, 1);
        fieldRow->addWidget(search);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(6);
        layout->addWidget(title);
        layout->addWidget(original);
        layout->addWidget(m_changed);
        layout->addWidget(hint);
        layout->addSpacing(4);
        layout->addWidget(m_documentLabel);
        layout->addLayout(fieldRow);
        layout->addWidget(m_status);
    }

    void render() {
        const RetaguardaCompanyDialogModel::Working &working = m_model.working(m_index);
        m_confirmed = working.confirmed;
        m_changed->setChecked(working.documentChanged);
        m_documentLabel->setText(m_model.documentLabel(m_index));
        // editDocument() emits changed() during the keystroke, so this runs while the person
        // types. An unconditional setText() would move the cursor to the end after each letter
        // typed in the middle.
        if (m_document->text() != working.document)
            m_document->setText(working.document);
        m_document->setReadOnly(m_model.documentReadOnly(m_index));
        plain_text::show(m_status, m_model.statusLine(m_index));
        text_style::colour(m_status, m_confirmed ? confirmedBorder : pendingBorder);
        // paintEvent() picks the frame colour from m_confirmed, so a repaint has to be asked for
        // after it changes.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCard(painter, rect(), colours::cardBackground,
                  m_confirmed ? confirmedBorder : pendingBorder);
    }

private:
    RetaguardaCompanyDialogModel &m_model;
    int m_index;
    bool m_confirmed = false;
    QCheckBox *m_changed;
    QLabel *m_documentLabel;
    QLineEdit *m_document;
    QLabel *m_status;
};

RetaguardaCompanyDialog::RetaguardaCompanyDialog(
    std::shared_ptr<RetaguardaCompanyDialogModel> model, QWidget *parent)
    : QDialog(parent)
    , m_model(std::move(model)) {
    setObjectName(QStringLiteral("retaguardaCompanyDialog"));
    setWindowTitle(RetaguardaCompanyDialogModel::title());

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("companyList"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 6, 0);
    contentLayout->setSpacing(10);

    if (m_model->showsPrincipalChoice()) {
        auto *prompt =
            plain_text::label(QStringLiteral("Escolha a matriz/principal antes de importar."));
        m_principal = new QComboBox;
        m_principal->setObjectName(QStringLiteral("principalComboBox"));
        prompt->setBuddy(m_principal);
        for (int i = 0; i < m_model->count(); ++i)
            m_principal->addItem(plain_text::readable(m_model->companyTitle(i)),
                                 m_model->candidates().at(i).legacy_id);
        connect(m_principal, &QComboBox::activated, this, [this](int index) {
            m_model->choosePrincipal(m_principal->itemData(index).toString());
        });
        contentLayout->addWidget(prompt);
        contentLayout->addWidget(m_principal);
    }
    for (int i = 0; i < m_model->count(); ++i) {
        auto *card = new CompanyCard(*m_model, i);
        m_cards.append(card);
        contentLayout->addWidget(card);
    }
    contentLayout->addStretch(1);

    // As many cards as 560 pixels hold, fewer on a small or scaled screen, where the list
    // scrolls and the buttons stay in view.
    auto *scroll = new DialogScrollArea(content, 760, 560);

    auto *buttons = new QDialogButtonBox;
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelCompaniesButton"));
    m_confirm =
        buttons->addButton(QStringLiteral("Confirmar empresas"), QDialogButtonBox::AcceptRole);
    m_confirm->setObjectName(QStringLiteral("confirmCompaniesButton"));
    m_confirm->setIcon(icons::icon(IconKind::Check, colours::programGreen));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_model->canConfirm())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);

    connect(m_model.get(), &RetaguardaCompanyDialogModel::changed, this,
            &RetaguardaCompanyDialog::render);
    render();
    fitDialogToScreen(*this);
}

void RetaguardaCompanyDialog::render() {
    if (m_principal) {
        // A choice that matches no item leaves -1, which shows the drop-down without a selection.
        // With items 01, 02 and 03 and the choice 02, current ends as 1.
        int current = -1;
        for (int i = 0; i < m_principal->count(); ++i)
            if (m_principal->itemData(i).toString() == m_model->principalChoice())
                current = i;
        m_principal->setCurrentIndex(m_model->principalChoice().isEmpty() ? -1 : current);
    }
    for (CompanyCard *card : m_cards)
        card->render();
    m_confirm->setEnabled(m_model->canConfirm());
}
