/*
 * Lays out the login form and ties it to HomeState, which holds the typed values and runs the
 * login. Edits flow into the state as they are typed, so login() takes no arguments and reads them
 * from there. In the other direction, render() copies the button's text and enabled state back.
 */
#include "app/LoginGateView.h"

#include "app/HomeState.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/Header.h"
#include "components/Icons.h"
#include "components/Section.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *addLabelledField(QVBoxLayout *layout, const QString &label, const QString &objectName) {
    auto *caption = new QLabel(label);
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return field;
}

} // namespace

LoginGateView::LoginGateView(HomeState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new Header);
    layout->addSpacing(10);

    m_url = addLabelledField(layout, QStringLiteral("URL"), QStringLiteral("urlLineEdit"));
    m_url->setReadOnly(true); // selectable and copyable, not editable
    // Set once here; render() does not refresh it.
    m_url->setText(m_state.urlField());
    m_identifier = addLabelledField(layout, QStringLiteral("Usuario, e-mail ou CPF"),
                                    QStringLiteral("identifierLineEdit"));
    m_password =
        addLabelledField(layout, QStringLiteral("Senha"), QStringLiteral("passwordLineEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"

    m_loginButton = new QPushButton(icons::icon(IconKind::Login, colours::programGreen),
                                    m_state.loginButtonText());
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    layout->addSpacing(10);
    layout->addWidget(m_loginButton);

    // textEdited reports the person's typing but not setText(), so a change made by code would not
    // reach the state through these connections.
    connect(m_identifier, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state.setIdentifierField(text); });
    connect(m_password, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state.setPasswordField(text); });
    // Enter in the password field does not pass through the button, so disabling the button does
    // not stop it; login() itself turns away a second request. The returned task can be dropped,
    // since a QCoro task starts at once and login() keeps its state alive.
    connect(m_password, &QLineEdit::returnPressed, this, [this] { m_state.login(); });
    connect(m_loginButton, &QPushButton::clicked, this, [this] { m_state.login(); });

    auto *section = new Section(QStringLiteral("Login da retaguarda"), content);
    section->setObjectName(QStringLiteral("loginSection"));
    placeInCenteredColumn(this, section, 520);
    // Applies the enabled state too, which the constructor has not set until now.
    render();
}

void LoginGateView::focusInEvent(QFocusEvent *event) {
    // The person starts typing the identifier. Not a focus proxy: Tab would take the view for
    // a stop of its own before the URL field and jump to the identifier, never reaching URL.
    m_identifier->setFocus(event->reason());
}

void LoginGateView::render() {
    m_loginButton->setText(m_state.loginButtonText());
    m_loginButton->setEnabled(!m_state.loggingIn());
}
