// Decodes a large service answer (by default 400 000 small objects, about 27 MB) as the
// screens do, with decodeApiPayloadAsync awaited on the event loop: wall time, the worst
// stall of the loop meanwhile (including letting go of the value), and peak memory.
//   api-decode-bench [objects]

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "service/ApiPayload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

HttpResponse answerOf(long objects) {
    QByteArray body = "{\"ok\":true,\"items\":[";
    for (long i = 0; i < objects; ++i) {
        if (i > 0)
            body += ',';
        body += "{\"id\":" + QByteArray::number(qint64(i)) + ",\"name\":\"Produto " +
                QByteArray::number(qint64(i)) + "\",\"price\":12.5,\"active\":true}";
    }
    body += "]}";
    HttpResponse response;
    response.status = 200;
    response.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    response.body = body;
    return response;
}

QCoro::Task<> run(HttpResponse response) {
    EventLoopWatchdog watchdog(10, 100);
    watchdog.start();
    QElapsedTimer clock;
    clock.start();
    std::size_t items = 0;
    {
        const Json payload = co_await decodeApiPayloadAsync(std::move(response));
        items = payload["items"].size();
        std::printf("decoded %zu objects in %.3f s\n", items, clock.nsecsElapsed() / 1e9);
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
    const long objects = argc > 1 ? std::atol(argv[1]) : 400000;
    HttpResponse response = answerOf(objects);
    std::printf("answer of %ld objects, %.1f MB\n", objects,
                double(response.body.size()) / (1024.0 * 1024.0));
    QCoro::Task<> running;
    QTimer::singleShot(0, [&] { running = run(std::move(response)); });
    return app.exec();
}
