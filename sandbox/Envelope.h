#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sandbox {

using Json = nlohmann::ordered_json;

void sendJson(httplib::Response &res, int status, const Json &body);
// {"ok": false, "message": message}
void sendFailure(httplib::Response &res, int status, const std::string &message);

inline constexpr const char *notAnObjectMessage = "O corpo da requisicao deve ser um objeto JSON.";

// The request body as a JSON object; otherwise answers 400 itself and returns nullopt.
std::optional<Json> readObjectBody(const httplib::Request &req, httplib::Response &res);

// obj[key] when it is a string, else "".
std::string textField(const Json &obj, const char *key);
// obj[key] when it is a JSON integer that a signed 64-bit number holds, else nullopt: an id from
// 2^63 on would otherwise wrap to a negative one.
std::optional<std::int64_t> integerField(const Json &obj, const char *key);

} // namespace sandbox
