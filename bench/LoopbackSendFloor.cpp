/*
 * Measures the processor time the calling thread spends pushing bytes through a loopback TCP
 * connection while a forked child reads and discards them. A failed setup, a broken write or a
 * child that did not exit with 0 gives -1.
 */
#include "LoopbackSendFloor.h"

#include "ProcessFigures.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In the child of a threaded process: only system calls until _exit.
[[noreturn]] void drain(const sockaddr_in &address) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0 ||
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        _exit(1);
    // Static, so the child needs neither an allocation nor a megabyte of stack.
    static char buffer[1 << 20];
    while (::read(socket, buffer, sizeof buffer) > 0) {
    }
    _exit(0);
}

} // namespace

double loopbackSendCpuSeconds(std::int64_t bytes, std::size_t chunk) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is 0, so the system picks a free one and getsockname reads it back for the child.
    // Listening before the fork lets the child connect before accept is called.
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0)
        drain(address);
    // A child that could not connect has exited: no accept waits for it forever.
    pollfd waiting{listener, POLLIN, 0};
    const int connection =
        child > 0 && ::poll(&waiting, 1, 10000) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
    ::close(listener);
    if (connection < 0) {
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return -1;
    }
    // At least one byte, because a chunk of 0 would never reduce what is left.
    const std::vector<char> body(std::max<std::size_t>(chunk, 1), 'x');
    const double start = process_figures::threadCpuSeconds();
    bool written = true;
    for (std::int64_t left = bytes; left > 0 && written;) {
        // 2500 bytes in chunks of 1000 go as 1000, 1000 and 500.
        const std::size_t size =
            std::size_t(std::min<std::int64_t>(left, std::int64_t(body.size())));
        for (std::size_t done = 0; done < size;) {
            // A reader gone early ends the measure, not the benchmark (no SIGPIPE).
            const ssize_t n = ::send(connection, body.data() + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) {
                written = false;
                break;
            }
            done += std::size_t(n);
        }
        left -= std::int64_t(size);
    }
    // Read before the waiting starts. The connection must be closed before waitpid, since the
    // child reads until the stream ends.
    const double used = process_figures::threadCpuSeconds() - start;
    ::close(connection);
    int status = 0;
    ::waitpid(child, &status, 0);
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? used : -1;
}
