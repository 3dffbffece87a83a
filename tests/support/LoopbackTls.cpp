#include "LoopbackTls.h"

#include <QSslCertificate>
#include <QSslKey>

namespace test_support {

namespace {

// Made with `openssl ca -selfsign` (EC P-256, subjectAltName IP:127.0.0.1, CA:TRUE).
const char certificatePem[] = "-----BEGIN CERTIFICATE-----\n"
                              "MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w\n"
                              "LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM\n"
                              "CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABPNggVlQxmz0K/EG\n"
                              "l/XcZpQjqf5y4f8QNM2c5fC47D+kr0u+PtfoXOlzGfvSQNGt4xAImx1d21kAuZUl\n"
                              "yDee+UGjQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV\n"
                              "HQ4EFgQU78r4TGRbcVp3M/Uk2C4JPFOeR5swCgYIKoZIzj0EAwIDSAAwRQIgTNqZ\n"
                              "Ro6W2yjS1f8pBE93RIIgaHko40QuunyXejUvV9sCIQDP1X2Kwcbv0pBM1Z/QzmO+\n"
                              "X82t8BtGuDXrnBU+xZohag==\n"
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
