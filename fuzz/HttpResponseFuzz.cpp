// The HTTP response parser: an answer read whole and the same answer read in pieces (as a
// connection hands them over) give the same status, headers, body and keep-alive decision,
// and the same verdict on a limit.

#include "FuzzSupport.h"
#include "service/HttpResponseParser.h"

#include <vector>

namespace {

using Progress = HttpResponseParser::Progress;

struct Outcome {
    Progress progress = Progress::NeedMore;
    HttpResponseParser::Limit limit = HttpResponseParser::Limit::None;
    HttpResponse response;
    bool keepsConnection = false;
};

// Feeds the input in pieces ending at `cuts` (then the rest), as long as the parser needs
// more; `closes` ends the connection after the last byte.
Outcome read(const QByteArray &input, const std::vector<qsizetype> &cuts,
             const HttpResponseLimits &limits, bool closes) {
    HttpResponseParser parser(limits);
    Outcome outcome;
    qsizetype at = 0;
    for (std::size_t next = 0; outcome.progress == Progress::NeedMore && at < input.size();) {
        const qsizetype end = next < cuts.size() ? cuts[next++] : input.size();
        outcome.progress = parser.feed(input.mid(at, end - at));
        at = end;
    }
    if (outcome.progress == Progress::NeedMore && closes)
        outcome.progress = parser.end();
    outcome.limit = parser.exceededLimit();
    if (outcome.progress == Progress::Complete) {
        // Bytes past the answer, fed or still to come, keep the connection from being reused.
        outcome.keepsConnection = parser.keepsConnection() && at == input.size();
        outcome.response = parser.take();
    }
    return outcome;
}

// Piece ends drawn from the input itself, so that a finding replays the same way.
std::vector<qsizetype> cutsFor(const std::uint8_t *data, std::size_t size) {
    std::uint64_t state = 1469598103934665603ULL;
    for (std::size_t i = 0; i < size; ++i)
        state = (state ^ data[i]) * 1099511628211ULL;
    std::vector<qsizetype> cuts;
    for (qsizetype at = 0;;) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::uint64_t draw = state >> 33;
        at += 1 + qsizetype(draw % 8 == 0 ? draw % 4096 : draw % 16);
        if (at >= qsizetype(size))
            return cuts;
        cuts.push_back(at);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::vector<qsizetype> cuts = cutsFor(data, size);
    HttpResponseLimits small;
    small.line = 64;
    small.head = 512;
    small.body = 2048;
    for (const HttpResponseLimits &limits : {HttpResponseLimits{}, small}) {
        for (const bool closes : {false, true}) {
            const Outcome whole = read(input, {}, limits, closes);
            const Outcome pieces = read(input, cuts, limits, closes);
            FUZZ_CHECK(whole.progress == pieces.progress);
            FUZZ_CHECK(whole.limit == pieces.limit);
            FUZZ_CHECK((whole.progress == Progress::TooLarge) ==
                       (whole.limit != HttpResponseParser::Limit::None));
            if (whole.progress != Progress::Complete)
                continue;
            FUZZ_CHECK(whole.response.status == pieces.response.status);
            FUZZ_CHECK(whole.response.status >= 200 && whole.response.status <= 999);
            FUZZ_CHECK(whole.response.headers == pieces.response.headers);
            FUZZ_CHECK(whole.response.body == pieces.response.body);
            FUZZ_CHECK(whole.response.body.size() <= limits.body);
            FUZZ_CHECK(whole.keepsConnection == pieces.keepsConnection);
        }
    }
    return 0;
}
