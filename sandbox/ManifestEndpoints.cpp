#include "Endpoints.h"
#include "Envelope.h"
#include "TokenCheck.h"

// The update host's manifest, read by the program's update gate before anything else.
void registerManifestEndpoints(httplib::Server &server, SandboxContext &context) {
    sandbox::openGet(server, "/trasvik.json",
                     [&context](const httplib::Request &, httplib::Response &res) {
                         const auto &o = context.options;
                         sandbox::sendJson(res, 200,
                                           sandbox::Json{{"version", o.manifestVersion},
                                                         {"build", o.manifestBuild},
                                                         {"min_build", o.manifestMinBuild},
                                                         {"download_url", o.manifestDownloadUrl},
                                                         {"notes", o.manifestNotes}});
                     });
}
