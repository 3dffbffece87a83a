#pragma once

#include <QSslConfiguration>

// A self-signed certificate for 127.0.0.1 and localhost (valid 2000 to 2100) for HTTPS tests on
// loopback.
namespace test_support {

// What a loopback HTTPS server presents.
QSslConfiguration loopbackServerTls();
// A client configuration that trusts that certificate (and nothing else); verification stays on.
QSslConfiguration loopbackClientTls();

} // namespace test_support
