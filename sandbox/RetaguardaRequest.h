#pragma once

#include "Envelope.h"

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

// Reading the fields of a retaguarda/ request; each answers 422 itself when the field is wrong.
namespace sandbox {

std::optional<std::string> requireText(const Json &body, const char *key, httplib::Response &res);
std::optional<std::int64_t> requireInteger(const Json &body, const char *key,
                                           httplib::Response &res);
std::optional<bool> requireFlag(const Json &body, const char *key, httplib::Response &res);

std::string trimmedText(const std::string &text);

} // namespace sandbox
