/*
 * Lays out the program banner in one constructor: a fixed icon box on the left and the title over
 * the version on the right.
 */
#include "components/Header.h"

#include "BuildSettings.h"
#include "components/Colours.h"
#include "components/Icons.h"
#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Header::Header(QWidget *parent)
    : Card(parent) {
    setObjectName(QStringLiteral("header"));
    // The Maximum policy keeps the banner from growing past its size hint, so spare window height
    // goes to its neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *iconBox = new QLabel(this);
    iconBox->setObjectName(QStringLiteral("headerIcon"));
    iconBox->setFixedSize(56, 56);
    iconBox->setAlignment(Qt::AlignCenter);
    // A 32-pixel glyph centred in the 56-pixel box leaves 12 pixels on each side.
    iconBox->setPixmap(icons::pixmap(IconKind::CloudUpload, Qt::white, 32));
    iconBox->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 8px; }")
                               .arg(colours::programGreen.name()));

    auto *title = text_style::label(QStringLiteral("Trasvik Base Zelto"),
                                    QStringLiteral("headerTitle"), this);
    text_style::semibold(title, 1.6);
    // Version "1.2" with build number 7 would read "Versao 1.2+7".
    const QString version = QStringLiteral("Versao %1+%2")
                                .arg(QString::fromLatin1(build_settings::version))
                                .arg(build_settings::buildNumber);
    auto *versionLabel = text_style::label(version, QStringLiteral("headerVersion"), this);
    text_style::secondary(versionLabel);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Equal stretches above and below keep the two lines vertically centred beside the icon.
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(versionLabel);
    texts->addStretch(1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);
    row->addWidget(iconBox);
    row->addLayout(texts, 1);
}
