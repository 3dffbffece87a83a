#pragma once

#include "service/ProxyTunnel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// The system's proxy answers of the last moments, so that an import's thousands of requests
// in a row do not each ask again. Outside Windows every lookup asks libproxy anew, which reads
// the settings once more on a thread of its own: about 0.15 ms of three threads per request.
// An answer is taken again only for the same address, while the proxy variables of the
// environment are unchanged, and for a short while (settings of the desktop are seen after
// it). On Windows Qt keeps the internet settings itself and watches them for changes, so
// nothing is kept here.
class ProxyAnswers {
public:
    using Answer = std::optional<ProxyAddress>;

    explicit ProxyAnswers(std::chrono::milliseconds lifetime = std::chrono::milliseconds(2000));

    // The values of the variables that name proxies, as one text: taken before a lookup and
    // given with it, so that a change during the lookup is not hidden.
    static QByteArray environment();

    // The answer kept for the address under these variables, if it is still good.
    std::optional<Answer> find(const QString &url, const QByteArray &environment) const;
    void keep(const QString &url, QByteArray environment, Answer answer);
    // After a failed exchange: the next one asks again, in case the settings were mended.
    void forget(const QString &url);

private:
    struct Kept {
        QString url;
        Answer answer;
        QByteArray environment;
        QElapsedTimer since;
    };

    std::chrono::milliseconds m_lifetime;
    std::vector<Kept> m_kept;
};
