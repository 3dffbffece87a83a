#include "LoopbackTls.h"

#include <QSslCertificate>
#include <QSslKey>

namespace test_support {

namespace {

// Made with `openssl ca -selfsign` (EC P-256, subjectAltName IP:127.0.0.1 and DNS:localhost,
// CA:TRUE).
const char certificatePem[] = "-----BEGIN CERTIFICATE-----\n"
                              "MIIBZzCCAQ2gAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w\n"
                              "LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM\n"
                              "CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABPNggVlQxmz0K/EG\n"
                              "l/XcZpQjqf5y4f8QNM2c5fC47D+kr0u+PtfoXOlzGfvSQNGt4xAImx1d21kAuZUl\n"
                              "yDee+UGjTjBMMBoGA1UdEQQTMBGHBH8AAAGCCWxvY2FsaG9zdDAPBgNVHRMBAf8E\n"
                              "BTADAQH/MB0GA1UdDgQWBBTvyvhMZFtxWncz9STYLgk8U55HmzAKBggqhkjOPQQD\n"
                              "AgNIADBFAiAX4OZP2f56u3FzzKju5Goz6SR/PGoc5LwsexNdYi3PmQIhAMw3oJr/\n"
                              "lUBgJ4/T9TGtpkvzKIVapELT7ifbBYpXwuOY\n"
                              "-----END CERTIFICATE-----\n";

const char privateKeyPem[] = "-----BEGIN PRIVATE KEY-----\n"
                             "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgAkZ7F8ytwJEVNqLh\n"
                             "QPpHH0hZpF9Vv62pnd11F3LmvTShRANCAATzYIFZUMZs9CvxBpf13GaUI6n+cuH/\n"
                             "EDTNnOXwuOw/pK9Lvj7X6Fzpcxn70kDRreMQCJsdXdtZALmVJcg3nvlB\n"
                             "-----END PRIVATE KEY-----\n";

QSslCertificate certificate() {
    return QSslCertificate(QByteArray(certificatePem));
}

} // namespace

QSslConfiguration loopbackServerTls() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate());
    configuration.setPrivateKey(QSslKey(QByteArray(privateKeyPem), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    return configuration;
}

QSslConfiguration loopbackClientTls() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate()});
    return configuration;
}

} // namespace test_support
