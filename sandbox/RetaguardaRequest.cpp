#include "RetaguardaRequest.h"

namespace sandbox {

// An empty string passes; only a missing key or another JSON type is refused.
std::optional<std::string> requireText(const Json &body, const char *key, httplib::Response &res) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        sendFailure(res, 422, std::string("O campo ") + key + " deve ser texto.");
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::int64_t> requireInteger(const Json &body, const char *key,
                                           httplib::Response &res) {
    const auto value = integerField(body, key);
    if (!value)
        sendFailure(res, 422, std::string("Informe ") + key + " como numero inteiro.");
    return value;
}

std::optional<bool> requireFlag(const Json &body, const char *key, httplib::Response &res) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) {
        sendFailure(res, 422, std::string("O campo ") + key + " deve ser verdadeiro ou falso.");
        return std::nullopt;
    }
    return it->get<bool>();
}

std::string trimmedText(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, since substr would throw on npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace sandbox
