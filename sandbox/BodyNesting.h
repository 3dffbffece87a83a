#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Request bodies are refused before anything reads them as JSON when they cost more than any
// real request does: nested arrays and objects deeper than any record (writing such a value back
// out recurses once per level, and 100,000 levels overflow a worker thread's stack), more values
// than the largest workbook's cells and keys, or an object of more keys than any record has
// columns. The reading is the program's own (wire/JsonShape.h).
namespace sandbox {

inline constexpr int maxBodyNesting = 64;
inline constexpr std::uint64_t maxBodyValues = 64'000'000;
inline constexpr std::uint64_t maxBodyKeysPerObject = 10'000;
inline constexpr const char *tooDeepBodyMessage =
    "O corpo da requisicao tem mais de 64 niveis de listas e objetos.";
inline constexpr const char *tooManyValuesBodyMessage =
    "O corpo da requisicao tem mais de 64000000 valores JSON.";
inline constexpr const char *tooManyKeysBodyMessage =
    "O corpo da requisicao tem um objeto com mais de 10000 chaves.";

// The message a body is refused with, nullopt when it is within the limits. One pass over the
// bytes, without parsing: brackets inside strings, escaped quotes included, do not count.
std::optional<const char *> bodyShapeRefusal(std::string_view body);

} // namespace sandbox
