#pragma once

#include "core/ScreenState.h"
#include "service/TrasvikSession.h"
#include "service/UpdateCheck.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>

class HttpClient;
class Interaction;

// The home screen's fields and operations: the update gate, then the login gate, then the
// import menu. Lives for the whole run; widgets only render it and forward actions.
class HomeState : public ScreenStateOf<HomeState> {
    Q_OBJECT

public:
    enum class Mode { UpdateGate, LoginGate, ImportMenu };
    enum class UpdateGateForm { Checking, Failed, MandatoryUpdate };

    struct Settings {
        QString defaultBaseUrl;
        QString updateHost; // origin: scheme://host[:port]
        std::chrono::milliseconds updateTimeout = updateCheckTimeout;
    };

    HomeState(Interaction &interaction, HttpClient &http, Settings settings);

    Mode mode() const;

    // Update gate.
    bool checkingUpdate() const { return m_checkingUpdate; }
    const std::optional<QString> &updateError() const { return m_updateError; }
    const std::optional<TrasvikUpdateManifest> &pendingUpdate() const { return m_pendingUpdate; }
    UpdateGateForm updateGateForm() const;
    QString updateGateTitle() const;
    QString updateGateText() const;
    QString updateNotes() const; // empty unless a mandatory update with notes is shown
    bool canDownload() const;
    // The download address, once no browser could be started for it: the person copies it.
    const QString &unopenedDownload() const { return m_unopenedDownload; }

    // Login gate.
    const QString &urlField() const { return m_urlField; }
    const QString &identifierField() const { return m_identifierField; }
    const QString &passwordField() const { return m_passwordField; }
    void setIdentifierField(const QString &text) { m_identifierField = text; }
    void setPasswordField(const QString &text) { m_passwordField = text; }
    bool loggingIn() const { return m_loggingIn; }
    QString loginButtonText() const;

    // Import menu.
    const std::optional<TrasvikSession> &session() const { return m_session; }
    QString connectedLine() const;

    QCoro::Task<> checkForUpdate();
    QCoro::Task<> login();
    void openDownload();
    void downloadAddressCopied();
    void showPendingMessage();

private:
    void showLoginError(const QString &text);

    Settings m_settings;

    QString m_urlField;
    QString m_identifierField;
    QString m_passwordField;
    std::optional<TrasvikSession> m_session;
    bool m_loggingIn = false;
    bool m_checkingUpdate = true;
    std::optional<QString> m_updateError;
    std::optional<TrasvikUpdateManifest> m_pendingUpdate;
    QString m_unopenedDownload;
};
