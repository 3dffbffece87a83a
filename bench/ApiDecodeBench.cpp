// Decodes a large service answer as the screens do, with decodedAnswer awaited on the
// event loop: wall time, the worst stall of the loop meanwhile (including letting go of the
// value), and peak memory.
//   api-decode-bench [objects]           100 000 small objects by default, about 6 MB
//   api-decode-bench <shape> <megabytes> one hostile answer of about that size, shape one of
//       zeros    {"v":[0,0,0,...]}
//       empties  {"v":[[],[],[],...]}
//       strings  {"v":["texto de dezesseis",...]}
//       objects  {"v":[{"chave de dezesseis":"texto de dezesseis"},...]}
//       keys     {"k0":0,"k1":0,...}       many keys in one object
//       text     {"message":"aaa..."}      one long text

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HttpResponse jsonAnswer(QByteArray body) {
    HttpResponse response;
    response.status = 200;
    response.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    response.body = std::move(body);
    return response;
}

QByteArray objectsBody(long objects) {
    QByteArray body = "{\"ok\":true,\"items\":[";
    for (long i = 0; i < objects; ++i) {
        if (i > 0)
            body += ',';
        body += "{\"id\":" + QByteArray::number(qint64(i)) + ",\"name\":\"Produto " +
                QByteArray::number(qint64(i)) + "\",\"price\":12.5,\"active\":true}";
    }
    body += "]}";
    return body;
}

// `open`, then `piece` repeated (comma-separated) to about `bytes`, then `close`.
QByteArray repeatedBody(const char *open, const char *piece, const char *close, qint64 bytes) {
    QByteArray body(open);
    const qsizetype pieceSize = qsizetype(std::strlen(piece)) + 1;
    body.reserve(qsizetype(bytes) + 64);
    body += piece;
    while (body.size() + pieceSize < bytes) {
        body += ',';
        body += piece;
    }
    body += close;
    return body;
}

QByteArray keysBody(qint64 bytes) {
    QByteArray body = "{";
    body.reserve(qsizetype(bytes) + 64);
    for (qint64 i = 0; body.size() < bytes; ++i) {
        if (i > 0)
            body += ',';
        body += "\"k" + QByteArray::number(i) + "\":0";
    }
    body += '}';
    return body;
}

QByteArray shapedBody(const char *shape, qint64 bytes) {
    if (!std::strcmp(shape, "zeros"))
        return repeatedBody("{\"v\":[", "0", "]}", bytes);
    if (!std::strcmp(shape, "empties"))
        return repeatedBody("{\"v\":[", "[]", "]}", bytes);
    if (!std::strcmp(shape, "strings"))
        return repeatedBody("{\"v\":[", "\"texto de dezesseis\"", "]}", bytes);
    if (!std::strcmp(shape, "objects"))
        return repeatedBody("{\"v\":[", "{\"chave de dezesseis\":\"texto de dezesseis\"}", "]}",
                            bytes);
    if (!std::strcmp(shape, "keys"))
        return keysBody(bytes);
    if (!std::strcmp(shape, "text")) {
        QByteArray body;
        body.reserve(qsizetype(bytes) + 64);
        body.append("{\"ok\":false,\"message\":\"").append(qsizetype(bytes), 'a').append("\"}");
        return body;
    }
    return {};
}

QCoro::Task<HttpResponse> received(HttpResponse response) {
    co_return response;
}

QCoro::Task<> run(HttpResponse response) {
    EventLoopWatchdog watchdog(10, 100);
    watchdog.start();
    QElapsedTimer clock;
    clock.start();
    {
        try {
            const ApiAnswer answer = co_await decodedAnswer(received(std::move(response)));
            std::printf("decoded %zu members in %.3f s\n", answer.payload.size(),
                        clock.nsecsElapsed() / 1e9);
        } catch (const Failure &failure) {
            std::printf("refused in %.3f s: %s\n", clock.nsecsElapsed() / 1e9,
                        qPrintable(failure.displayText().left(200)));
        }
    }
    const double withRelease = clock.nsecsElapsed() / 1e9;
    watchdog.stop();
    std::printf("with the value let go: %.3f s; worst event-loop stall %.1f ms (%d over 100 ms); "
                "peak memory %.0f MB\n",
                withRelease, watchdog.worstMs(), watchdog.stallsOverLimit(),
                double(process_figures::peakRssKb()) / 1024.0);
    QCoreApplication::exit(watchdog.worstMs() > 100 || withRelease > 2 ? 1 : 0);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QByteArray body;
    if (argc > 2) {
        body = shapedBody(argv[1], qint64(std::atof(argv[2]) * 1024 * 1024));
        if (body.isEmpty()) {
            std::fprintf(stderr, "unknown shape %s\n", argv[1]);
            return 2;
        }
    } else {
        body = objectsBody(argc > 1 ? std::atol(argv[1]) : 100000);
    }
    HttpResponse response = jsonAnswer(std::move(body));
    std::printf("answer of %.1f MB, peak memory before decoding %.0f MB\n",
                double(response.body.size()) / (1024.0 * 1024.0),
                double(process_figures::peakRssKb()) / 1024.0);
    QCoro::Task<> running;
    QTimer::singleShot(0, [&] { running = run(std::move(response)); });
    return app.exec();
}
