#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The proxy of this user's internet settings, where Windows programs find it, for one test; the
// former settings come back when it ends. set() takes the names the environment uses on Linux
// (http_proxy, https_proxy, no_proxy), so a test reads the same on both systems.
// Changes a real user's settings: only for a Wine prefix or machine the tests own.
class WindowsProxySettings {
public:
    WindowsProxySettings();
    ~WindowsProxySettings();
    WindowsProxySettings(const WindowsProxySettings &) = delete;
    WindowsProxySettings &operator=(const WindowsProxySettings &) = delete;

    void set(const char *name, const QString &value);

private:
    void write();

    bool m_createdKey = false;
    std::optional<QByteArray> m_saved;
    quint32 m_counter = 0;
    QString m_httpProxy; // "127.0.0.1:3128"
    QString m_httpsProxy;
    QString m_bypass; // "example.com;localhost"
};
