#include "Envelope.h"

#include "wire/JsonTree.h"

namespace sandbox {

void sendJson(httplib::Response &res, int status, const Json &body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendFailure(httplib::Response &res, int status, const std::string &message) {
    sendJson(res, status, Json{{"ok", false}, {"message", message}});
}

std::optional<Json> readObjectBody(const httplib::Request &req, httplib::Response &res) {
    auto body = json_tree::parse(req.body);
    if (body.is_discarded() || !body.is_object()) {
        sendFailure(res, 400, notAnObjectMessage);
        return std::nullopt;
    }
    return body;
}

std::string textField(const Json &obj, const char *key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> integerField(const Json &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return it->get<std::int64_t>();
}

} // namespace sandbox
