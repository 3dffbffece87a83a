#include "ExclusivePort.h"

#include <httplib.h>

#include <cerrno>

namespace sandbox {

void listenExclusively(httplib::Server &http) {
    // Debian's cpp-httplib sets SO_REUSEPORT, so a second server shares the port and the older
    // one keeps getting its requests; on Windows its SO_REUSEADDR even lets a newcomer take a
    // port over. SO_REUSEADDR alone (Linux) still allows a restart beside closing connections.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&yes),
                   sizeof yes);
#else
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
}

std::string bindFailureText(const std::string &host, int port) {
#ifdef _WIN32
    const bool inUse = WSAGetLastError() == WSAEADDRINUSE;
#else
    const bool inUse = errno == EADDRINUSE;
#endif
    std::string text = "cannot listen on " + host + ":" + std::to_string(port);
    if (inUse)
        return text + ": the port is already in use (another trasvik-sandbox?); stop that "
                      "program or choose another --port";
    return text;
}

} // namespace sandbox
