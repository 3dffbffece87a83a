/*
 * Sends a screen's JSON requests through the HttpClient with a base URL and headers fixed at
 * construction, and returns the decoded answer. post, postText and get pass their task through
 * required, which throws unless the call succeeded; send leaves that judgement to the caller. The
 * methods are plain functions that hand a task on, so no coroutine frame here refers to the
 * endpoint itself.
 */
#include "service/ServiceEndpoint.h"

#include "service/BaseUrl.h"
#include "service/HeaderSets.h"

#include <cmath>
#include <limits>

namespace {

// A free coroutine: an endpoint is often a temporary of the awaiting expression.
QCoro::Task<ApiAnswer> required(QCoro::Task<ApiAnswer> sending, QString fallback) {
    // The task and the fallback were taken by value, so they live in this frame while the request
    // runs.
    ApiAnswer answer = co_await std::move(sending);
    answer.require(fallback);
    co_return answer;
}

} // namespace

// The convention settles the URL rule and the headers together. The client is kept by pointer and
// not owned, so it must outlive the endpoint's use.
ServiceEndpoint::ServiceEndpoint(HttpClient &http, Convention convention, const QString &urlField,
                                 const QString &token)
    : m_http(&http)
    , m_baseUrl(convention == Convention::TokenHeader ? oneSlashBaseUrl(urlField)
                                                      : allSlashesBaseUrl(urlField))
    , m_headers(convention == Convention::TokenHeader ? tokenHeaders(token)
                                                      : bearerHeaders(token)) {}

QByteArray ServiceEndpoint::jsonBytes(const Json &body) {
    // -1 means no line breaks, and false keeps non-ASCII letters as UTF-8. With replace, a
    // malformed sequence does not make dump throw.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::send(QString path, Json body) const {
    // The text is made now: a chunk's base64 need not stay in a frame while the request runs.
    return send(std::move(path), jsonBytes(body));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::send(QString path, QByteArray body) const {
    return decodedAnswer(m_http->post(m_baseUrl + path, m_headers, std::move(body)));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::post(QString path, Json body, QString fallback) const {
    return required(send(std::move(path), std::move(body)), std::move(fallback));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::post(QString path, QByteArray body,
                                             QString fallback) const {
    return required(send(std::move(path), std::move(body)), std::move(fallback));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::postText(QString path, const std::string &body,
                                                 QString fallback) const {
    return required(decodedAnswer(m_http->postText(m_baseUrl + path, m_headers, body)),
                    std::move(fallback));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::get(QString path, QString fallback) const {
    return required(decodedAnswer(m_http->get(m_baseUrl + path, m_headers)), std::move(fallback));
}

std::optional<std::int64_t> createdBatchNumber(const Json &answer) {
    // find gives end() for an answer that is no JSON object, too.
    const auto found = answer.find("batch_id");
    if (found == answer.end())
        return std::nullopt;
    // Before the signed test: nlohmann counts unsigned numbers as integers too.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_float()) {
        // -7.9 becomes -7. The negated comparison below also turns away NaN, for which "less than"
        // is false.
        const double value = std::trunc(found->get<double>());
        // 2^63 is exact in a double; anything from there on does not fit.
        if (!(std::fabs(value) < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}
