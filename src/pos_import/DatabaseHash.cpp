/*
 * Computes a SHA-256 fingerprint in one pass: databaseHashOf opens the file, feeds it block by
 * block to a Sha256Digest and returns the hex text. databaseHash runs that same function on a
 * thread-pool thread for a coroutine to await. Sha256Digest wraps one OpenSSL context and is used
 * in a fixed order: construct, add as often as needed, then hex once.
 */
#include "pos_import/DatabaseHash.h"

#include "core/RegularFile.h"
#include "core/WorkerTask.h"
#include "pos_import/CaxtorReader.h"
#include "service/Failure.h"

#include <QException>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <openssl/evp.h>
#include <qcorofuture.h>
#include <vector>

namespace {

// Large blocks keep the digest, not the reads, the limit on a big database.
constexpr qint64 blockSize = 1 << 20;

Failure readFailure(const QString &path, const QString &reason) {
    return Failure::platform(
        QStringLiteral("Nao foi possivel ler a base %1: %2").arg(path, reason));
}

} // namespace

struct Sha256Digest::Context {
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

// If the check throws, m_context is already built, so its destructor still frees the OpenSSL
// context.
Sha256Digest::Sha256Digest()
    : m_context(std::make_unique<Context>()) {
    if (!m_context->context || EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr) != 1)
        throw Failure::platform(QStringLiteral("SHA-256 indisponivel"));
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(const char *bytes, std::size_t size) {
    EVP_DigestUpdate(m_context->context, bytes, size);
}

// Finalizing ends the context: neither add nor hex may be called after this. SHA-256 yields 32
// bytes, hence 64 digits.
QString Sha256Digest::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context, digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString databaseHashOf(const QString &path) {
    QFile file; // opened without waiting, so a FIFO there cannot hold the run
    QString error;
    const FileKind kind = openRegularFile(file, path, Links::Follow, QIODevice::ReadOnly, &error);
    if (kind == FileKind::Missing || kind == FileKind::Directory)
        return {}; // no file there
    if (kind != FileKind::Regular)
        throw kind == FileKind::Unreadable ? readFailure(path, error)
                                           : CaxtorReader::notADatabaseFile(path);

    // Made only once the file is open, so a missing file gives the empty text even where SHA-256
    // cannot be set up.
    std::unique_ptr<Sha256Digest> digest;
    try {
        digest = std::make_unique<Sha256Digest>();
    } catch (const Failure &) {
        throw readFailure(path, QStringLiteral("SHA-256 indisponivel"));
    }

    std::vector<char> block(blockSize);
    for (;;) {
        const qint64 got = file.read(block.data(), blockSize);
        if (got < 0)
            throw readFailure(path, file.errorString());
        if (got == 0)
            break;
        // A read may fill only part of the block; the rest holds old bytes that must stay out of
        // the digest.
        digest->add(block.data(), std::size_t(got));
    }
    return digest->hex();
}

// The path is taken by value because a reference could dangle while the coroutine is suspended.
QCoro::Task<QString> databaseHash(QString path) {
    QFuture<QString> future = QtConcurrent::run([path] { return databaseHashOf(path); });
    co_return co_await awaitWorker(std::move(future));
}
