#include "HttpConnections.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the few socket calls that differ on Windows ---------------------------------------

#ifdef _WIN32
using IoSize = int;
constexpr int sendFlags = 0;
constexpr int shutdownWrite = SD_SEND;
int pollSocket(socket_t sock, short events, int ms) {
    WSAPOLLFD p{sock, events, 0};
    return WSAPoll(&p, 1, ms);
}
void closeSocket(socket_t sock) {
    closesocket(sock);
}
void listenAgain(socket_t sock) {
    // Windows keeps the first backlog of a listening socket; its default is large already.
    (void)sock;
}
#else
using IoSize = ssize_t;
constexpr int sendFlags = MSG_NOSIGNAL;
constexpr int shutdownWrite = SHUT_WR;
int pollSocket(socket_t sock, short events, int ms) {
    pollfd p{sock, events, 0};
    return ::poll(&p, 1, ms);
}
void closeSocket(socket_t sock) {
    ::close(sock);
}
void listenAgain(socket_t sock) {
    ::listen(sock, SOMAXCONN); // a listening socket takes the new queue size
}
#endif

void addressOf(socket_t sock, bool peer, std::string &ip, int &port) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    auto *a = reinterpret_cast<sockaddr *>(&addr);
    if ((peer ? getpeername(sock, a, &length) : getsockname(sock, a, &length)) != 0)
        return;
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (getnameinfo(a, length, host.data(), NI_MAXHOST, service.data(), NI_MAXSERV,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host.data();
        port = std::atoi(service.data());
    }
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// ---- one connection ----------------------------------------------------------------------

class Connection final : public httplib::Stream {
public:
    Connection(socket_t sock, const ConnectionLimits &limits, std::function<bool()> stopping)
        : sock_(sock)
        , limits_(limits)
        , stopping_(std::move(stopping)) {}

    // Waits up to the idle timeout for the first byte of a request.
    bool waitForRequest() {
        return offset_ < filled_ || waitReadable(Clock::now() + limits_.idleTimeout);
    }

    void beginHead() {
        inHead_ = true;
        head_.clear();
        headDeadline_ = Clock::now() + limits_.headTimeout;
        bodyBytes_ = 0;
        announcedClose_ = false;
    }

    // The library has read the head: its header values become the bytes as sent.
    void endHead(httplib::Request &req) {
        inHead_ = false;
        auto raw = headersAsSent(head_);
        for (const auto &[name, value] : raw) {
            if (req.has_header(name))
                req.headers.erase(name);
        }
        for (auto &[name, value] : raw)
            req.headers.emplace(std::move(name), std::move(value));
        head_.clear();
        head_.shrink_to_fit();
    }

    bool announcedClose() const { return announcedClose_; }

    // Ends the connection: no more answers, and what the client still sends is read and dropped
    // for a moment, so that it reads the answer instead of a reset.
    void close() {
        ::shutdown(sock_, shutdownWrite);
        const auto deadline = Clock::now() + limits_.lingerTimeout;
        std::array<char, 16384> scratch;
        while (waitReadable(deadline)) {
            if (::recv(sock_, scratch.data(), IoSize(scratch.size()), 0) <= 0)
                break;
        }
        closeSocket(sock_);
    }

    bool is_readable() const override {
        return offset_ < filled_ || const_cast<Connection *>(this)->waitReadable(readDeadline());
    }

    bool is_writable() const override {
        return pollSocket(sock_, POLLOUT, int(limits_.writeTimeout.count())) > 0;
    }

    ssize_t read(char *ptr, size_t size) override {
        if (offset_ >= filled_) {
            if (!waitReadable(readDeadline()))
                return -1;
            const auto n = ::recv(sock_, buffer_.data(), IoSize(buffer_.size()), 0);
            if (n <= 0)
                return n;
            offset_ = 0;
            filled_ = std::size_t(n);
        }
        const auto n = std::min(size, filled_ - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, n);
        offset_ += n;
        if (inHead_) {
            if (head_.size() + n > limits_.maxHeadBytes)
                return -1;
            head_.append(ptr, n);
        } else if ((bodyBytes_ += n) > limits_.maxRawBodyBytes) {
            return -1;
        }
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override {
        // An answer's head goes out in one write; one that says so closes the connection.
        constexpr std::string_view closing = "\r\nConnection: close\r\n";
        const std::string_view data(ptr, size);
        if (data.starts_with("HTTP/1.") &&
            data.substr(0, data.find("\r\n\r\n") + 2).find(closing) != std::string_view::npos)
            announcedClose_ = true;
        std::size_t sent = 0;
        while (sent < size) {
            if (!is_writable())
                return -1;
            const auto n = ::send(sock_, ptr + sent, IoSize(size - sent), sendFlags);
            if (n <= 0)
                return -1;
            sent += std::size_t(n);
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        addressOf(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        addressOf(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    Clock::time_point readDeadline() const {
        const auto next = Clock::now() + limits_.readTimeout;
        return inHead_ ? std::min(next, headDeadline_) : next;
    }

    // Waits in short slices so that the server's stop is seen within a tenth of a second.
    bool waitReadable(Clock::time_point deadline) {
        for (;;) {
            if (stopping_())
                return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            const int ready =
                pollSocket(sock_, POLLIN, int(std::min<long long>(left.count(), 100)));
            if (ready != 0)
                return ready > 0;
        }
    }

    socket_t sock_;
    const ConnectionLimits &limits_;
    std::function<bool()> stopping_;
    std::array<char, 16384> buffer_{};
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
    bool inHead_ = false;
    std::string head_;
    Clock::time_point headDeadline_{};
    std::size_t bodyBytes_ = 0;
    bool announcedClose_ = false;
};

// ---- a thread per connection -------------------------------------------------------------

// Starts a thread whenever every thread is busy, up to `limit`; threads stay for the next
// connections until shutdown. Each connection is served at once, whatever the others do.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t limit)
        : limit_(std::max<std::size_t>(limit, 1)) {}

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ < jobs_.size() && threads_.size() < limit_) {
            try {
                threads_.emplace_back([this] { work(); });
                return;
            } catch (const std::system_error &) {
                // No thread to be had now: the connection waits for a busy one.
            }
        }
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto &thread : threads_)
            thread.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty())
                return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace

std::vector<std::pair<std::string, std::string>> headersAsSent(std::string_view head) {
    std::vector<std::pair<std::string, std::string>> headers;
    auto rest = head.substr(std::min(head.size(), head.find("\r\n") + 2)); // the request line
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        const auto name = line.substr(0, colon);
        // The library sets these itself, from the socket.
        bool own = false;
        for (const char *library : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"})
            own = own || sameName(name, library);
        if (!own)
            headers.emplace_back(name, trimmed(line.substr(colon + 1)));
    }
    return headers;
}

BoundedServer::BoundedServer(ConnectionLimits limits)
    : limits_(limits) {
    new_task_queue = [this] { return new ConnectionThreads(limits_.maxConnections); };
    set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket_ = sock;
    });
}

void BoundedServer::widenListenQueue() {
    if (listenSocket_ != INVALID_SOCKET)
        listenAgain(listenSocket_);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    Connection connection(sock, limits_, [this] { return svr_sock_ == INVALID_SOCKET; });
    bool ok = true;
    for (auto left = keep_alive_max_count_; left > 0 && connection.waitForRequest(); --left) {
        connection.beginHead();
        bool closedByClient = false;
        ok = process_request(connection, left == 1, closedByClient,
                             [&connection](httplib::Request &req) { connection.endHead(req); });
        if (!ok || closedByClient || connection.announcedClose())
            break;
    }
    connection.close();
    return ok;
}

void closeAfterAnswer(httplib::Response &res) {
    res.set_header("Connection", "close");
}

} // namespace sandbox
