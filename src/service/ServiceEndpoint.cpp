#include "service/ServiceEndpoint.h"

#include "service/ApiPayload.h"
#include "service/BaseUrl.h"
#include "service/HeaderSets.h"

#include <cmath>
#include <limits>

namespace {

// The requests run as free coroutines over copies: an endpoint is often a temporary of the
// awaiting expression.
QCoro::Task<ApiAnswer> sendBytes(HttpClient *http, QString url, HttpHeaders headers,
                                 QByteArray body) {
    ApiAnswer answer;
    answer.response = co_await http->post(std::move(url), std::move(headers), std::move(body));
    answer.payload = co_await decodeApiPayloadAsync(answer.response);
    co_return answer;
}

QCoro::Task<Json> required(QCoro::Task<ApiAnswer> sending, QString fallback) {
    ApiAnswer answer = co_await sending;
    answer.require(fallback);
    co_return std::move(answer.payload);
}

QCoro::Task<Json> postTextRequired(HttpClient *http, QString url, HttpHeaders headers,
                                   const std::string &body, QString fallback) {
    const HttpResponse response = co_await http->postText(std::move(url), std::move(headers), body);
    Json payload = co_await decodeApiPayloadAsync(response);
    requireApiSuccess(response, payload, fallback);
    co_return payload;
}

QCoro::Task<Json> getRequired(HttpClient *http, QString url, HttpHeaders headers,
                              QString fallback) {
    const HttpResponse response = co_await http->get(std::move(url), std::move(headers));
    Json payload = co_await decodeApiPayloadAsync(response);
    requireApiSuccess(response, payload, fallback);
    co_return payload;
}

} // namespace

bool ApiAnswer::succeeded() const {
    return isApiSuccess(response, payload);
}

void ApiAnswer::require(const QString &fallback) const {
    requireApiSuccess(response, payload, fallback);
}

ServiceEndpoint::ServiceEndpoint(HttpClient &http, Convention convention, const QString &urlField,
                                 const QString &token)
    : m_http(&http)
    , m_baseUrl(convention == Convention::TokenHeader ? oneSlashBaseUrl(urlField)
                                                      : allSlashesBaseUrl(urlField))
    , m_headers(convention == Convention::TokenHeader ? tokenHeaders(token)
                                                      : bearerHeaders(token)) {}

QByteArray ServiceEndpoint::jsonBytes(const Json &body) {
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::send(QString path, Json body) const {
    // The text is made now: a chunk's base64 need not stay in a frame while the request runs.
    return send(std::move(path), jsonBytes(body));
}

QCoro::Task<ApiAnswer> ServiceEndpoint::send(QString path, QByteArray body) const {
    return sendBytes(m_http, m_baseUrl + path, m_headers, std::move(body));
}

QCoro::Task<Json> ServiceEndpoint::post(QString path, Json body, QString fallback) const {
    return required(send(std::move(path), std::move(body)), std::move(fallback));
}

QCoro::Task<Json> ServiceEndpoint::post(QString path, QByteArray body, QString fallback) const {
    return required(send(std::move(path), std::move(body)), std::move(fallback));
}

QCoro::Task<Json> ServiceEndpoint::postText(QString path, const std::string &body,
                                            QString fallback) const {
    return postTextRequired(m_http, m_baseUrl + path, m_headers, body, std::move(fallback));
}

QCoro::Task<Json> ServiceEndpoint::get(QString path, QString fallback) const {
    return getRequired(m_http, m_baseUrl + path, m_headers, std::move(fallback));
}

std::optional<std::int64_t> createdBatchNumber(const Json &answer) {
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
        const double value = std::trunc(found->get<double>());
        // 2^63 is exact in a double; anything from there on does not fit.
        if (!(std::fabs(value) < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}
