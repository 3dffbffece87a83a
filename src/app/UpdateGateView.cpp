/*
 * Draws the update gate from HomeState and passes the person's clicks back to it. The constructor
 * builds the widgets for all forms once; render() then only changes texts, visibility and the
 * enabled state. The view keeps no copy of the state, so after a change in HomeState it shows the
 * old content until render() is called again. The click handlers call HomeState and leave the
 * widgets alone.
 */
#include "app/UpdateGateView.h"

#include "app/HomeState.h"
#include "components/ActivityBar.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/Header.h"
#include "components/Icons.h"
#include "components/Section.h"

#include "components/PlainText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdateGateView::UpdateGateView(HomeState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_progress = ActivityBar::thin(QStringLiteral("updateCheckProgressBar"));

    m_mainText = plain_text::label(); // carries the service's or decoder's own text
    m_mainText->setObjectName(QStringLiteral("updateGateText"));
    m_mainText->setWordWrap(true);
    m_mainText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_notes = plain_text::label();
    m_notes->setObjectName(QStringLiteral("updateNotesLabel"));
    m_notes->setWordWrap(true);

    m_retryButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                    QStringLiteral("Tentar novamente"));
    m_retryButton->setObjectName(QStringLiteral("retryUpdateCheckButton"));
    connect(m_retryButton, &QPushButton::clicked, this, [this] { m_state.checkForUpdate(); });

    m_downloadButton = new QPushButton(icons::icon(IconKind::Download, colours::programGreen),
                                       QStringLiteral("Baixar atualizacao"));
    m_downloadButton->setObjectName(QStringLiteral("downloadUpdateButton"));
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { m_state.openDownload(); });

    auto *unopenedText = new QLabel(QStringLiteral(
        "Nao foi possivel abrir o navegador. Copie o endereco e abra-o em um navegador:"));
    unopenedText->setWordWrap(true);
    m_unopenedAddress = plain_text::label(); // from the manifest
    m_unopenedAddress->setObjectName(QStringLiteral("downloadAddressLabel"));
    m_unopenedAddress->setWordWrap(true);
    m_unopenedAddress->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                               Qt::TextSelectableByKeyboard);
    auto *copyButton = new QPushButton(QStringLiteral("Copiar endereco"));
    copyButton->setObjectName(QStringLiteral("copyDownloadAddressButton"));
    // The address goes to the clipboard before the state is told, so nothing the state does in
    // answer can change what was copied.
    connect(copyButton, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_state.unopenedDownload());
        m_state.downloadAddressCopied();
    });
    // One container holds the explanation, the address and the copy button, so render() shows or
    // hides the three together.
    m_unopened = new QWidget;
    m_unopened->setObjectName(QStringLiteral("unopenedDownload"));
    auto *unopenedLayout = new QVBoxLayout(m_unopened);
    unopenedLayout->setContentsMargins(0, 0, 0, 0);
    unopenedLayout->setSpacing(8);
    unopenedLayout->addWidget(unopenedText);
    unopenedLayout->addWidget(m_unopenedAddress);
    unopenedLayout->addWidget(copyButton, 0, Qt::AlignLeft);

    layout->addWidget(new Header);
    layout->addWidget(m_progress);
    layout->addWidget(m_mainText);
    layout->addWidget(m_notes);
    layout->addWidget(m_retryButton, 0, Qt::AlignLeft);
    layout->addWidget(m_downloadButton, 0, Qt::AlignLeft);
    layout->addWidget(m_unopened);

    m_section = new Section(m_state.updateGateTitle(), content);
    m_section->setObjectName(QStringLiteral("updateGateSection"));
    placeInCenteredColumn(this, m_section, 520);
    // Must stay last: render() uses the widgets created above, and it gives them their first texts
    // and visibility.
    render();
}

// Reads everything afresh from the state, so it can be called at any time and repeating it without
// a change gives the same view. A new form needs its visibility rules here.
void UpdateGateView::render() {
    const auto form = m_state.updateGateForm();
    m_section->setTitle(m_state.updateGateTitle());
    m_progress->setVisible(form == HomeState::UpdateGateForm::Checking);
    plain_text::show(m_mainText, m_state.updateGateText());
    plain_text::show(m_notes, m_state.updateNotes());
    // A hidden label takes no room in the layout; an empty visible one would still add its spacing
    // of 14.
    m_notes->setVisible(!m_state.updateNotes().isEmpty());
    m_retryButton->setVisible(form == HomeState::UpdateGateForm::Failed);
    m_downloadButton->setVisible(form == HomeState::UpdateGateForm::MandatoryUpdate);
    // Separate from visibility: in a mandatory update the button stays in view but is greyed out
    // while the state does not allow a download.
    m_downloadButton->setEnabled(m_state.canDownload());
    plain_text::show(m_unopenedAddress, m_state.unopenedDownload());
    // The form is checked as well as the address, so an address still held by the state does not
    // appear while checking or after a failure.
    m_unopened->setVisible(form == HomeState::UpdateGateForm::MandatoryUpdate &&
                           !m_state.unopenedDownload().isEmpty());
}
