#include "service/ProxyAnswers.h"

#include <QtGlobal>
#include <algorithm>
#include <utility>

namespace {

// A few addresses at most: the service's endpoints of the stage being sent.
constexpr std::size_t keptAddresses = 16;

constexpr bool keepsAnswers() {
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

} // namespace

ProxyAnswers::ProxyAnswers(std::chrono::milliseconds lifetime)
    : m_lifetime(lifetime) {}

QByteArray ProxyAnswers::environment() {
    static const char *const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                        "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    QByteArray values;
    for (const char *name : names) {
        values += qgetenv(name);
        values += '\0';
    }
    return values;
}

std::optional<ProxyAnswers::Answer> ProxyAnswers::find(const QString &url,
                                                       const QByteArray &environment) const {
    if (!keepsAnswers())
        return std::nullopt;
    const auto kept = std::ranges::find(m_kept, url, &Kept::url);
    if (kept == m_kept.end() || kept->since.hasExpired(m_lifetime.count()) ||
        kept->environment != environment)
        return std::nullopt;
    return kept->answer;
}

void ProxyAnswers::keep(const QString &url, QByteArray environment, Answer answer) {
    if (!keepsAnswers())
        return;
    std::erase_if(m_kept, [&](const Kept &kept) {
        return kept.url == url || kept.since.hasExpired(m_lifetime.count());
    });
    if (m_kept.size() >= keptAddresses)
        m_kept.erase(m_kept.begin());
    Kept &kept = m_kept.emplace_back(Kept{url, std::move(answer), std::move(environment), {}});
    kept.since.start();
}

void ProxyAnswers::forget(const QString &url) {
    std::erase_if(m_kept, [&](const Kept &kept) { return kept.url == url; });
}
