#pragma once

#include "service/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken promise of the code under test: reported like a crash, so that libFuzzer keeps
// the input and a corpus replay fails.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// An answer as the HTTP client hands it over, out of a readable input:
//   line 1   the status (digits; anything else gives 0)
//   line 2   the content-type header value; "-" or a missing line for no header
//   rest     the body bytes, unchanged
inline HttpResponse responseFromInput(const std::uint8_t *data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto takeLine = [&input]() -> std::string_view {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        return line;
    };
    HttpResponse response;
    const std::string_view status = takeLine();
    for (const char c : status.substr(0, 4)) {
        if (c < '0' || c > '9') {
            response.status = 0;
            break;
        }
        response.status = response.status * 10 + (c - '0');
    }
    const bool hasHeaderLine = !input.empty();
    const std::string_view header = takeLine();
    if (hasHeaderLine && header != "-") {
        // The client turns header bytes into text the same way.
        response.headers.insert(QStringLiteral("content-type"),
                                QString::fromUtf8(header.data(), qsizetype(header.size())));
    }
    response.body = QByteArray(input.data(), qsizetype(input.size()));
    return response;
}

} // namespace fuzz
