// The stand-in's reading of request headers as sent: whatever the head holds, every header is
// one line's name and value, without line breaks, and a token read from them is a token's
// bytes or nothing.

#include "FuzzSupport.h"
#include "HttpConnections.h"
#include "TokenCheck.h"

#include <httplib.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char *>(data), size);
    httplib::Request req;
    for (auto &[name, value] : sandbox::headersAsSent(head)) {
        FUZZ_CHECK(!name.empty() && name.find(':') == std::string::npos);
        FUZZ_CHECK(name.find("\r\n") == std::string::npos &&
                   value.find("\r\n") == std::string::npos);
        FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '));
        FUZZ_CHECK(head.find(name) != std::string_view::npos &&
                   head.find(value) != std::string_view::npos);
        req.headers.emplace(std::move(name), std::move(value));
    }
    const auto token = sandbox::requestToken(req);
    FUZZ_CHECK(token.empty() || head.find(token) != std::string_view::npos);
    return 0;
}
