/*
 * Holds what the home screen shows and runs its two asynchronous operations, the update check and
 * the login. The current gate is not stored: mode() derives it from the check flag, the update
 * error, the pending update and the session. Each operation changes those fields around its
 * co_await and then signals, and the views read the derived texts back. An update check must end
 * without error or pending update before mode() can leave the update gate.
 */
#include "app/HomeState.h"

#include "BuildSettings.h"
#include "interaction/Interaction.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/HttpClient.h"
#include "service/Login.h"

#include <QUrl>

namespace {
// Written as version+build, the same form updateGateText() gives the available version, so that
// the two can be compared.
const QString runningVersion =
    QStringLiteral("%1+%2").arg(build_settings::version).arg(build_settings::buildNumber);
}

// m_urlField reads the member, not the moved-from parameter; this relies on m_settings being
// declared before it.
HomeState::HomeState(Interaction &interaction, HttpClient &http, Settings settings)
    : ScreenStateOf(interaction, http)
    , m_settings(std::move(settings))
    , m_urlField(m_settings.defaultBaseUrl) {}

HomeState::Mode HomeState::mode() const {
    // m_checkingUpdate starts out true, so the update gate already stands before checkForUpdate()
    // is first called. A session does not lift it.
    if (m_checkingUpdate || m_updateError || m_pendingUpdate)
        return Mode::UpdateGate;
    return m_session ? Mode::ImportMenu : Mode::LoginGate;
}

HomeState::UpdateGateForm HomeState::updateGateForm() const {
    if (m_checkingUpdate)
        return UpdateGateForm::Checking;
    // Failed is also the answer when nothing is wrong or pending, so the form means something only
    // while mode() is UpdateGate.
    return m_pendingUpdate ? UpdateGateForm::MandatoryUpdate : UpdateGateForm::Failed;
}

QString HomeState::updateGateTitle() const {
    switch (updateGateForm()) {
    case UpdateGateForm::Checking:
        return QStringLiteral("Verificando atualizacao");
    case UpdateGateForm::Failed:
        return QStringLiteral("Nao foi possivel verificar atualizacao");
    case UpdateGateForm::MandatoryUpdate:
        return QStringLiteral("Atualizacao obrigatoria");
    }
    return {};
}

QString HomeState::updateGateText() const {
    switch (updateGateForm()) {
    case UpdateGateForm::Checking:
        return QStringLiteral("Conferindo a versao oficial em ") +
               updateHostName(m_settings.updateHost) + QStringLiteral("...");
    case UpdateGateForm::Failed:
        return m_updateError ? *m_updateError
                             : QStringLiteral("Verificacao obrigatoria nao concluida.");
    case UpdateGateForm::MandatoryUpdate:
        // This form is chosen only while m_pendingUpdate has a value, which is why it is
        // dereferenced without a test. Version 2.1.0 with build 7 reads "2.1.0+7".
        return QStringLiteral("Versao atual ") + runningVersion + QStringLiteral(". Disponivel ") +
               m_pendingUpdate->version + QStringLiteral("+") +
               QString::number(m_pendingUpdate->build) + QStringLiteral(".");
    }
    return {};
}

QString HomeState::updateNotes() const {
    return updateGateForm() == UpdateGateForm::MandatoryUpdate ? m_pendingUpdate->notes : QString();
}

bool HomeState::canDownload() const {
    return updateGateForm() == UpdateGateForm::MandatoryUpdate &&
           !m_pendingUpdate->downloadUrl.isEmpty();
}

QString HomeState::loginButtonText() const {
    return m_loggingIn ? QStringLiteral("Entrando...") : QStringLiteral("Entrar");
}

QString HomeState::connectedLine() const {
    return QStringLiteral("Conectado: ") + (m_session ? m_session->userName : QString());
}

QCoro::Task<> HomeState::checkForUpdate() {
    auto self = shared_from_this(); // the check may outlive every other owner
    // Earlier results are cleared before the first suspension, so a repeated check shows the
    // checking form instead of an old error.
    m_checkingUpdate = true;
    m_updateError.reset();
    m_pendingUpdate.reset();
    m_unopenedDownload.clear();
    Q_EMIT changed();
    try {
        auto mandatory =
            co_await fetchMandatoryUpdate(m_http, m_settings.updateHost, m_settings.updateTimeout);
        m_pendingUpdate = std::move(mandatory);
        m_checkingUpdate = false;
    } catch (...) {
        // Once the screen is hidden, a failure is dropped: no error is stored and nothing is
        // announced.
        if (!m_shown)
            co_return;
        m_checkingUpdate = false;
        m_updateError = cleanError(displayTextOf(std::current_exception()));
    }
    announce();
}

QCoro::Task<> HomeState::login() {
    auto self = shared_from_this();
    const QString identifier = m_identifierField.trimmed();
    const QString password = m_passwordField; // passwords may start or end with blanks
    if (identifier.isEmpty() || password.isEmpty()) {
        showLoginError(QStringLiteral("Informe usuario e senha."));
        co_return;
    }
    if (m_loggingIn) // Enter pressed while a login is running: one request at a time
        co_return;

    // No suspension lies between the test above and this line, so two calls cannot both pass it.
    m_loggingIn = true;
    Q_EMIT changed();
    try {
        m_session = co_await requestLogin(m_http, m_urlField, identifier, password);
    } catch (...) {
        if (m_shown)
            showLoginError(cleanError(displayTextOf(std::current_exception())));
    }
    // Reached after success and failure alike. After a success the session is already set, so this
    // signal also takes the screen on to the import menu.
    if (m_shown) {
        m_loggingIn = false;
        Q_EMIT changed();
    }
}

void HomeState::openDownload() {
    if (!canDownload())
        return;
    // The address comes from a downloaded manifest: only ever hand a web address to the
    // platform's opener, never anything a shell or launcher could interpret.
    const QUrl url(m_pendingUpdate->downloadUrl);
    const QString scheme = url.scheme().toLower();
    // A relative address such as "files/setup.exe" has an empty scheme and stops here.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return;
    // Without a browser the gate would leave nothing to do: the address is shown instead.
    if (!m_interaction.openUrl(url) && m_unopenedDownload.isEmpty()) {
        // Every click tries the browser again, but only the first failure is announced;
        // checkForUpdate() empties the field.
        m_unopenedDownload = m_pendingUpdate->downloadUrl;
        announce();
    }
}

void HomeState::downloadAddressCopied() {
    notifyShown(QStringLiteral("Endereco copiado."));
}

void HomeState::showPendingMessage() {
    m_interaction.notify(QStringLiteral("IMPORTAR LUMBRO: regras de importacao pendentes."));
}

// Does not look at m_shown itself; login() does so before reporting a failure that arrives after
// its co_await.
void HomeState::showLoginError(const QString &text) {
    m_interaction.notify(text);
}
