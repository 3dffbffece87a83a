#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <utility>

// Points the system's temporary folder (QDir::tempPath()) at another folder while it lives.
// Linux reads TMPDIR, Windows TMP and then TEMP: all three are set, and restored afterwards.
namespace test_support {

// Points the temporary folder at `folder` for the rest of the test program.
inline void setTempPath(const QByteArray &folder) {
    for (const char *name : {"TMPDIR", "TMP", "TEMP"})
        qputenv(name, folder);
}

class TempPathOverride {
public:
    explicit TempPathOverride(const QString &folder) {
        for (auto &[name, previous] : m_previous) {
            previous = qgetenv(name);
            qputenv(name, QFile::encodeName(folder));
        }
    }
    ~TempPathOverride() {
        for (const auto &[name, previous] : m_previous) {
            if (previous.isNull())
                qunsetenv(name);
            else
                qputenv(name, previous);
        }
    }
    TempPathOverride(const TempPathOverride &) = delete;
    TempPathOverride &operator=(const TempPathOverride &) = delete;

private:
    std::array<std::pair<const char *, QByteArray>, 3> m_previous{
        {{"TMPDIR", {}}, {"TMP", {}}, {"TEMP", {}}}};
};

} // namespace test_support
