#pragma once

#include "service/Json.h"
#include "service/ServiceEndpoint.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>
#include <string_view>

// The back-office import's requests go through ServiceEndpoint (one-slash URL, token header);
// these read their answers.

// A member read as a whole number when the service gave one: absent, null or anything that is
// not a whole number in its text form gives nullopt.
std::optional<std::int64_t> givenWholeNumber(const Json &object, std::string_view key);
// The member when it is an object, else an empty object.
Json objectAt(const Json &object, std::string_view key);

// The package's folder on the service as an upload-chunk answer names it: `source_dir` when
// present and not null (the last chunk's answer), else nullopt.
std::optional<QString> uploadAnswerSourceDir(const Json &payload);
// The issuer an `emitente-lookup` answer found: its `emitente` object. Throws Failure::program
// with the answer's `message`, or "Nao encontrado" without one, when the call failed or the
// answer holds no issuer.
Json foundIssuer(const ApiAnswer &answer);
