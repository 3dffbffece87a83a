#pragma once

#include <string_view>

// Request bodies are refused before anything reads them as JSON when they nest arrays and
// objects deeper than any real record does: writing such a value back out recurses once per
// level, and 100,000 levels overflow a worker thread's stack.
namespace sandbox {

inline constexpr int maxBodyNesting = 64;
inline constexpr const char *tooDeepBodyMessage =
    "O corpo da requisicao tem mais de 64 niveis de listas e objetos.";

// True when the text opens more than `limit` arrays or objects inside one another. One pass over
// the bytes, without parsing: brackets inside strings, escaped quotes included, do not count.
bool nestsDeeperThan(std::string_view body, int limit);

} // namespace sandbox
