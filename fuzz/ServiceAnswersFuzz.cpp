// The readings of the login answer and of the update manifest, past the HTTP exchange.

#include "FuzzSupport.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/Login.h"
#include "service/UpdateCheck.h"

#include <limits>

// Both readers get the same decoded payload, whatever the answer was meant for. A Failure is an
// accepted refusal; an exception of another type escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const HttpResponse response = fuzz::responseFromInput(data, size);
    Json payload;
    try {
        payload = decodeApiPayload(response);
    } catch (const Failure &) {
        return 0;
    }
    FUZZ_CHECK(payload.is_object());

    const QString serviceUrl = QStringLiteral("http://127.0.0.1:8765");
    const QString identifier = QStringLiteral("ana@loja");
    try {
        const TrasvikSession session =
            sessionFromLoginAnswer(response, payload, serviceUrl, identifier);
        FUZZ_CHECK(!session.token.isEmpty());
        FUZZ_CHECK(session.serviceUrl == serviceUrl);
        // A session may come only from an answer below 400, even when an error answer's body
        // carries a full login.
        FUZZ_CHECK(response.status < 400);
    } catch (const Failure &) {
    }

    for (const std::int64_t running :
         {std::int64_t(0), std::int64_t(10), std::numeric_limits<std::int64_t>::max()}) {
        try {
            const std::optional<TrasvikUpdateManifest> update =
                mandatoryUpdateFromAnswer(response, payload, running);
            FUZZ_CHECK(response.status < 400);
            FUZZ_CHECK(!update || update->isMandatoryFor(running));
            // At the largest int64 no update may be reported at all, whatever number the payload
            // carries.
            FUZZ_CHECK(!update || running != std::numeric_limits<std::int64_t>::max());
        } catch (const Failure &) {
        }
    }
    return 0;
}
