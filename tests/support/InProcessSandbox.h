#pragma once

#include "SandboxServer.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace test_support {

// The stand-in service on an ephemeral loopback port with a throw-away data folder.
class InProcessSandbox {
public:
    explicit InProcessSandbox(SandboxOptions options = {}) {
        options.dataDir = m_dataDir.path().toStdString();
        options.port = 0;
        m_server = std::make_unique<SandboxServer>(options);
        m_server->start();
    }

    QString baseUrl() const { return QString::fromStdString(m_server->baseUrl()); }
    SandboxServer &server() { return *m_server; }

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<SandboxServer> m_server;
};

} // namespace test_support
