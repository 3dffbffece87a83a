/*
 * Swaps the current user's proxy settings in the registry for test ones and puts the former bytes
 * back at the end. The constructor saves the existing value and its counter, then writes a setting
 * without a proxy. Each set() changes one field and rewrites the whole value from the fields, so
 * earlier calls keep their effect. The destructor restores or deletes what the constructor found.
 */
#include "WindowsProxySettings.h"

#include <QStringList>
#include <QUrl>
#include <QtEndian>
#include <windows.h>

namespace {

const wchar_t connectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t settingsValue[] = L"DefaultConnectionSettings";

// The value's layout: three little-endian DWORDs (format 0x46, a counter that grows with each
// change, flags), then three counted ASCII strings: the proxy servers, the bypass list and the
// auto-config address.
constexpr quint32 settingsFormat = 0x46;
constexpr quint32 direct = 1;
constexpr quint32 namedProxy = 2;

// Fixes the byte order whatever the host's: 0x46 is stored as 46 00 00 00.
void appendDword(QByteArray &to, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    to.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// The length is taken after conversion and no terminator follows: "localhost" gives 09 00 00 00
// and nine bytes, an empty text just four zero bytes.
void appendCounted(QByteArray &to, const QString &text) {
    const QByteArray ascii = text.toLatin1();
    appendDword(to, quint32(ascii.size()));
    to.append(ascii);
}

// Opens the key or creates it, and ends the program on failure, so callers get a usable handle,
// which they must close. `created` may be null.
HKEY openConnections(bool *created) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, connectionsKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        qFatal("WindowsProxySettings: cannot open the internet settings");
    if (created)
        *created = disposition == REG_CREATED_NEW_KEY;
    return key;
}

} // namespace

WindowsProxySettings::WindowsProxySettings() {
    HKEY key = openConnections(&m_createdKey);
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks for the size alone, the second reads the data. If the value is missing
    // or not binary, m_saved stays empty and the destructor deletes the value.
    if (RegQueryValueExW(key, settingsValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        QByteArray saved(qsizetype(size), '\0');
        if (RegQueryValueExW(key, settingsValue, nullptr, &type,
                             reinterpret_cast<BYTE *>(saved.data()), &size) == ERROR_SUCCESS &&
            type == REG_BINARY) {
            saved.truncate(qsizetype(size));
            // The counter sits in bytes 4 to 7; a shorter value leaves it at 0.
            if (saved.size() >= 8)
                m_counter = qFromLittleEndian<quint32>(saved.constData() + 4);
            m_saved = saved;
        }
    }
    RegCloseKey(key);
    write(); // no proxy until the test names one
}

WindowsProxySettings::~WindowsProxySettings() {
    HKEY key = openConnections(nullptr);
    if (m_saved)
        RegSetValueExW(key, settingsValue, 0, REG_BINARY,
                       reinterpret_cast<const BYTE *>(m_saved->constData()),
                       DWORD(m_saved->size()));
    else
        RegDeleteValueW(key, settingsValue);
    RegCloseKey(key);
    // The key goes only if the constructor had to create it.
    if (m_createdKey)
        RegDeleteKeyW(HKEY_CURRENT_USER, connectionsKey);
}

void WindowsProxySettings::set(const char *name, const QString &value) {
    const QByteArray which(name);
    if (which == "http_proxy")
        m_httpProxy = QUrl(value).authority();
    else if (which == "https_proxy")
        m_httpsProxy = QUrl(value).authority();
    else if (which == "no_proxy")
        m_bypass = value.split(u',').join(u';');
    else
        qFatal("WindowsProxySettings: no such setting %s", name);
    write();
}

void WindowsProxySettings::write() {
    QStringList servers;
    if (!m_httpProxy.isEmpty())
        servers << QStringLiteral("http=") + m_httpProxy;
    if (!m_httpsProxy.isEmpty())
        servers << QStringLiteral("https=") + m_httpsProxy;
    QByteArray settings;
    appendDword(settings, settingsFormat);
    appendDword(settings, ++m_counter);
    // The flags are 1 without a proxy and 1 | 2 = 3 with one or two.
    appendDword(settings, servers.isEmpty() ? direct : direct | namedProxy);
    appendCounted(settings, servers.join(u';'));
    appendCounted(settings, m_bypass);
    appendCounted(settings, QString()); // no auto-config script
    HKEY key = openConnections(nullptr);
    const LONG written = RegSetValueExW(key, settingsValue, 0, REG_BINARY,
                                        reinterpret_cast<const BYTE *>(settings.constData()),
                                        DWORD(settings.size()));
    RegCloseKey(key);
    if (written != ERROR_SUCCESS)
        qFatal("WindowsProxySettings: cannot write the internet settings");
}
