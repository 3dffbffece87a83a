// The stand-in under load, slow and idle clients and large bodies, seen from outside.
//
// usage: sandbox-load-bench <trasvik-sandbox executable> [--quick]
//
// Starts the stand-in on a free port with a temporary data folder, then reports:
//   - requests per second and p99 of keep-alive clients at 10, 100 and 500 connections;
//   - the worst wait of a normal client (a new connection per request) while 500 slow clients
//     (one header byte every 5 s) and 1,000 idle connections are held open (goal: under 1 s);
//   - the longest wait of another user's batch list while a 100 MB stage is posted;
//   - the stand-in's peak resident memory for large bodies: 200 MB chunked and 200 MB inflated
//     from gzip to the login, 200 MB without a token (goal: a few MB each), 200 MB chunked with
//     a token, and a 114 MB stage body with what stays held after it (goal: under 2x the
//     256 MB body limit).
// Linux only (it reads /proc for the stand-in's memory).

#include <zlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int port = 0;
bool quick = false;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int connectTo() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool sendAll(int fd, const std::string &text) {
    return sendAll(fd, text.data(), text.size());
}

struct Answer {
    int status = 0; // 0: no answer
    std::string body;
    bool closes = false;
};

// Reads one answer with a Content-Length body, waiting at most timeoutMs in all.
Answer readAnswer(int fd, int timeoutMs) {
    Answer answer;
    std::string data;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    char buffer[65536];
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const auto head = data.substr(0, headEnd);
                answer.status = std::atoi(head.c_str() + 9);
                auto lower = head;
                std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                if (const auto at = lower.find("content-length:"); at != std::string::npos)
                    length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
                answer.closes = lower.find("connection: close") != std::string::npos;
                headEnd += 4;
            }
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + length) {
            answer.body = data.substr(headEnd, length);
            return answer;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        data.append(buffer, std::size_t(n));
    }
    if (headEnd == std::string::npos || data.size() < headEnd + length)
        answer.status = answer.status ? answer.status : 0;
    return answer;
}

std::string request(const std::string &method, const std::string &path, const std::string &token,
                    const std::string &body, const std::string &extraHeaders = {}) {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty())
        text += "X-Trasvik-Token: " + token + "\r\n";
    if (method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
    return text + extraHeaders + "\r\n" + body;
}

// One request on a new connection.
Answer exchange(const std::string &text, int timeoutMs = 30000) {
    const int fd = connectTo();
    if (fd < 0)
        return {};
    Answer answer;
    if (sendAll(fd, text))
        answer = readAnswer(fd, timeoutMs);
    ::close(fd);
    return answer;
}

std::string login(const std::string &identifier = "demo",
                  const std::string &password = "trasvik-demo") {
    const auto answer = exchange(
        request("POST", "/api/base-import/spreadsheet/login", {},
                R"({"identifier":")" + identifier + R"(","password":")" + password + R"("})"));
    const auto at = answer.body.find("\"token\":\"");
    if (answer.status != 200 || at == std::string::npos)
        return {};
    return answer.body.substr(at + 9, 64);
}

// ---- throughput -------------------------------------------------------------------------

void throughput(const std::string &token, int connections, double seconds) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    const auto text = request("GET", "/api/base-import/batches", token, {});
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            int fd = -1;
            while (Clock::now() < end) {
                const auto sent = Clock::now();
                if (fd < 0)
                    fd = connectTo();
                Answer answer;
                if (fd >= 0 && sendAll(fd, text))
                    answer = readAnswer(fd, 30000);
                if (answer.status != 200) {
                    ++failures;
                    if (fd >= 0)
                        ::close(fd);
                    fd = -1;
                    continue;
                }
                latencies[std::size_t(c)].push_back(secondsSince(sent));
                if (answer.closes) {
                    ::close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    for (auto &t : threads)
        t.join();
    const double elapsed = secondsSince(start);
    std::vector<double> all;
    int served = 0;
    for (const auto &l : latencies) {
        all.insert(all.end(), l.begin(), l.end());
        served += l.empty() ? 0 : 1;
    }
    std::sort(all.begin(), all.end());
    const auto pick = [&](double q) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(q * all.size()))];
    };
    std::printf("load %3d connections: %8.0f req/s  p50 %7.1f ms  p99 %8.1f ms  max %8.1f ms  "
                "connections served %d/%d  failures %ld\n",
                connections, double(all.size()) / elapsed, pick(0.5) * 1e3, pick(0.99) * 1e3,
                all.empty() ? 0.0 : all.back() * 1e3, served, connections, failures.load());
    std::fflush(stdout);
}

// ---- slow and idle clients --------------------------------------------------------------

// Holds `slow` connections that send one byte of a request head every 5 s and `idle`
// connections that sent one request and then nothing; each is opened again when the stand-in
// closes it, as a client that does this on purpose would.
class Pests {
public:
    Pests(int slow, int idle, std::string token)
        : token_(std::move(token)) {
        for (int i = 0; i < slow + idle; ++i)
            pests_.push_back({-1, i < slow, 0, Clock::now()});
        thread_ = std::thread([this] { run(); });
    }
    ~Pests() {
        stop_ = true;
        thread_.join();
        for (auto &p : pests_)
            if (p.fd >= 0)
                ::close(p.fd);
    }
    long reopened() const { return reopened_; }
    int open() const { return open_; }

private:
    struct Pest {
        int fd;
        bool slow;
        std::size_t sent;
        Clock::time_point next;
    };

    void reopen(Pest &p) {
        if (p.fd >= 0) {
            ::close(p.fd);
            ++reopened_;
        }
        p.fd = connectTo();
        p.sent = 0;
        p.next = Clock::now();
        if (p.fd >= 0 && !p.slow)
            sendAll(p.fd, request("GET", "/trasvik.json", {}, {}));
    }

    void run() {
        const std::string slowHead =
            "POST /api/base-import/batches HTTP/1.1\r\nX-Padding: " + std::string(4000, 'a') +
            "\r\n\r\n";
        for (auto &p : pests_)
            reopen(p);
        std::vector<pollfd> fds;
        while (!stop_) {
            fds.clear();
            int open = 0;
            for (auto &p : pests_) {
                fds.push_back({p.fd, POLLIN, 0});
                open += p.fd >= 0;
            }
            open_ = open;
            ::poll(fds.data(), fds.size(), 100);
            const auto now = Clock::now();
            for (std::size_t i = 0; i < pests_.size(); ++i) {
                auto &p = pests_[i];
                if (p.fd < 0) {
                    reopen(p);
                    continue;
                }
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[4096];
                    const auto n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN)) {
                        reopen(p);
                        continue;
                    }
                }
                if (p.slow && now >= p.next && p.sent < slowHead.size()) {
                    if (::send(p.fd, slowHead.data() + p.sent, 1, MSG_NOSIGNAL) == 1)
                        ++p.sent;
                    p.next = now + std::chrono::seconds(5);
                }
            }
        }
    }

    std::string token_;
    std::vector<Pest> pests_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reopened_{0};
    std::atomic<int> open_{0};
};

void worstWaitUnderPests(const std::string &token, int slow, int idle, double seconds) {
    Pests pests(slow, idle, token);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // let them all connect
    const auto text = request("GET", "/api/base-import/batches", token, {});
    double worst = 0;
    int ok = 0, failed = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        const auto sent = Clock::now();
        const auto answer = exchange(text, 30000);
        const double wait = secondsSince(sent);
        worst = std::max(worst, wait);
        (answer.status == 200 ? ok : failed)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("pests %d slow + %d idle (%d open, %ld reopened): normal client worst wait "
                "%.3f s over %d requests (%d failed)  goal < 1 s: %s\n",
                slow, idle, pests.open(), pests.reopened(), worst, ok + failed, failed,
                worst < 1.0 ? "ok" : "MISSED");
    std::fflush(stdout);
}

// ---- memory -----------------------------------------------------------------------------

pid_t serverPid = 0;

long statusKb(const char *field) {
    std::ifstream status("/proc/" + std::to_string(serverPid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

long rssBefore = 0;

void resetPeak() {
    std::ofstream("/proc/" + std::to_string(serverPid) + "/clear_refs") << "5";
    rssBefore = statusKb("VmRSS:");
}

// Sends head then `size` bytes made by `piece` (called with the offset), plain or chunked.
Answer sendLarge(const std::string &head, std::size_t size, bool chunked,
                 const std::function<std::string(std::size_t)> &piece) {
    const int fd = connectTo();
    if (fd < 0)
        return {};
    bool ok = sendAll(fd, head);
    std::size_t offset = 0;
    while (ok && offset < size) {
        auto part = piece(offset);
        if (part.size() > size - offset)
            part.resize(size - offset);
        offset += part.size();
        if (chunked) {
            char line[32];
            std::snprintf(line, sizeof line, "%zx\r\n", part.size());
            ok = sendAll(fd, line) && sendAll(fd, part) && sendAll(fd, "\r\n", 2);
        } else {
            ok = sendAll(fd, part);
        }
        // Stop early once the stand-in has answered (a refusal).
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            break;
    }
    if (ok && chunked && offset >= size)
        sendAll(fd, "0\r\n\r\n", 5);
    auto answer = readAnswer(fd, 60000);
    ::close(fd);
    return answer;
}

void reportMemory(const char *label, const Answer &answer, double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double peak = double(statusKb("VmHWM:")) / 1024.0;
    const double after = double(statusKb("VmRSS:")) / 1024.0;
    const double before = double(rssBefore) / 1024.0;
    std::printf("memory %-44s status %3d  %6.2f s  peak %7.1f MB (+%6.1f)  held after +%6.1f MB\n",
                label, answer.status, seconds, peak, peak - before, after - before);
    std::fflush(stdout);
}

std::string gzipOf(std::size_t size, char fill) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::string in(1 << 20, fill);
    std::size_t left = size;
    char buffer[1 << 16];
    do {
        const std::size_t n = std::min(left, in.size());
        left -= n;
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    return out;
}

// A stage body as the program sends it: a long list of participants.
std::string stageBody(long batchId, std::size_t size) {
    std::string body = "{\"batch_id\":" + std::to_string(batchId) + ",\"participants\":[";
    for (long i = 0; body.size() < size; ++i) {
        body += (i ? ",{" : "{");
        body +=
            "\"legacy_id\":\"" + std::to_string(i) +
            "\",\"source_table\":\"clientes\",\"name\":\"Cliente numero " + std::to_string(i) +
            " da silva\",\"document\":\"11144477735\",\"city\":\"Sao Paulo\","
            "\"state\":\"SP\",\"address\":\"Rua das Flores, 123, apartamento 45\",\"notes\":\"" +
            std::string(60, 'x') + "\"}";
    }
    body += "]}";
    return body;
}

// An open point-of-sale batch of the token's user, for stage bodies.
long openBatch(const std::string &token) {
    const auto started = exchange(request(
        "POST", "/api/base-import/caxtor/start", token,
        R"({"source_file":"bench.db","source_hash":"","import_profile":"without_movements",)"
        R"("import_stock_quantity":false,"company":{"document":"11222333000181",)"
        R"("legacy_id":"1","legal_name":"Bench"},"counts":{}})"));
    const auto idAt = started.body.find("\"batch_id\":");
    return idAt == std::string::npos ? 0 : std::atol(started.body.c_str() + idAt + 11);
}

// ---- reads beside a large import --------------------------------------------------------

// Another user's batch list, asked every 20 ms on one kept-alive connection, while one stage
// body of `size` is posted and stored: the longest wait shows whether a read waits for the
// import's write.
void readsBesideAStage(const std::string &token, const std::string &otherToken, std::size_t size) {
    const auto body = stageBody(openBatch(token), size);
    std::atomic<bool> posting{true};
    std::vector<double> waits;
    int failed = 0;
    std::thread reader([&] {
        const auto text = request("GET", "/api/base-import/batches", otherToken, {});
        int fd = -1;
        while (posting) {
            if (fd < 0)
                fd = connectTo();
            const auto sent = Clock::now();
            Answer answer;
            if (fd >= 0 && sendAll(fd, text))
                answer = readAnswer(fd, 30000);
            if (answer.status == 200)
                waits.push_back(secondsSince(sent));
            else
                ++failed;
            if (answer.status != 200 || answer.closes) {
                ::close(fd);
                fd = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd >= 0)
            ::close(fd);
    });
    const auto start = Clock::now();
    const auto answer =
        exchange(request("POST", "/api/base-import/caxtor/participants", token, body), 300000);
    const double posted = secondsSince(start);
    posting = false;
    reader.join();
    std::sort(waits.begin(), waits.end());
    std::printf("reads beside a %zu MB stage (status %d, %.2f s): another user's batch list, "
                "%zu answers (%d failed), p50 %.1f ms, longest %.1f ms\n",
                body.size() >> 20, answer.status, posted, waits.size(), failed,
                waits.empty() ? 0.0 : waits[waits.size() / 2] * 1e3,
                waits.empty() ? 0.0 : waits.back() * 1e3);
    std::fflush(stdout);
}

void memoryCases(const std::string &token) {
    constexpr std::size_t mb = 1024 * 1024;
    const std::size_t big = (quick ? 20 : 200) * mb;
    const std::string filler(1 << 20, ' ');
    const auto spaces = [&](std::size_t) { return filler; };
    const std::string loginPath = "/api/base-import/spreadsheet/login";
    const std::string chunkedHead =
        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n";

    resetPeak();
    auto start = Clock::now();
    auto answer = sendLarge("POST " + loginPath + " HTTP/1.1\r\nHost: x\r\n" + chunkedHead + "\r\n",
                            big, true, spaces);
    reportMemory("200 MB chunked to the login", answer, secondsSince(start));

    resetPeak();
    const auto packed = gzipOf(big, ' ');
    start = Clock::now();
    answer = exchange("POST " + loginPath +
                          " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Content-Encoding: gzip\r\nContent-Length: " +
                          std::to_string(packed.size()) + "\r\n\r\n" + packed,
                      60000);
    reportMemory(
        ("gzip " + std::to_string(packed.size() / 1024) + " KB -> 200 MB to the login").c_str(),
        answer, secondsSince(start));

    resetPeak();
    start = Clock::now();
    answer = sendLarge("POST /api/base-import/caxtor/participants HTTP/1.1\r\nHost: x\r\n"
                       "Content-Type: application/json\r\nContent-Length: " +
                           std::to_string(big) + "\r\n\r\n",
                       big, false, spaces);
    reportMemory("200 MB without a token", answer, secondsSince(start));

    // One open batch for the bodies with a token.
    const long batchId = openBatch(token);
    // Read whole (within the limit) and parsed: one long text where a list belongs (422).
    const std::string opening = "{\"batch_id\":" + std::to_string(batchId) + ",\"participants\":\"";
    const std::string letters(1 << 20, 'x');
    resetPeak();
    start = Clock::now();
    answer = sendLarge("POST /api/base-import/caxtor/participants HTTP/1.1\r\nHost: x\r\n"
                       "X-Trasvik-Token: " +
                           token + "\r\n" + chunkedHead + "\r\n",
                       big, true, [&](std::size_t offset) {
                           if (offset == 0)
                               return opening + letters.substr(opening.size());
                           return offset + letters.size() >= big
                                      ? letters.substr(0, big - offset - 2) + "\"}"
                                      : letters;
                       });
    reportMemory("200 MB chunked with a token", answer, secondsSince(start));

    const auto body = stageBody(batchId, (quick ? 11 : 114) * mb);
    resetPeak();
    start = Clock::now();
    answer = exchange(request("POST", "/api/base-import/caxtor/participants", token, body), 300000);
    reportMemory((std::to_string(body.size() / mb) + " MB stage body with a token").c_str(), answer,
                 secondsSince(start));
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 2) {
        std::cerr << "usage: sandbox-load-bench <trasvik-sandbox> [--quick]\n";
        return 2;
    }
    quick = argc > 2 && std::string(argv[2]) == "--quick";
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::signal(SIGPIPE, SIG_IGN);

    char dir[] = "/tmp/sandbox-load-bench-XXXXXX";
    if (!::mkdtemp(dir))
        return 2;
    port = freePort();
    serverPid = ::fork();
    if (serverPid == 0) {
        const auto portText = std::to_string(port);
        ::execl(argv[1], argv[1], "--quiet", "--port", portText.c_str(), "--data-dir", dir,
                "--user", "outra:outra-senha", static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    std::string token;
    for (int i = 0; i < 100 && token.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        token = login();
    }
    if (token.empty()) {
        std::cerr << "sandbox-load-bench: the stand-in did not start or log in\n";
        ::kill(serverPid, SIGTERM);
        return 1;
    }
    const double seconds = quick ? 2 : 5;
    for (const int connections : {10, 100, 500})
        throughput(token, connections, seconds);
    worstWaitUnderPests(token, quick ? 100 : 500, quick ? 200 : 1000, quick ? 8 : 20);
    readsBesideAStage(token, login("outra", "outra-senha"), (quick ? 20 : 100) << 20);
    memoryCases(token);

    ::kill(serverPid, SIGTERM);
    int status = 0;
    ::waitpid(serverPid, &status, 0);
    std::system(("rm -rf " + std::string(dir)).c_str());
    return 0;
}
