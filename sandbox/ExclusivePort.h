#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace sandbox {

// Makes the server's listening socket its own: binding fails while another program listens on
// the same address and port, on Linux and on Windows alike.
void listenExclusively(httplib::Server &http);

// The text of a failed bind, read right after it from the system's last socket error.
std::string bindFailureText(const std::string &host, int port);

} // namespace sandbox
