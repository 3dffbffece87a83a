#pragma once

#include "SandboxContext.h"

namespace httplib {
class Server;
}

// One function per endpoint family, each in a file of its own; SandboxServer calls them all.
void registerManifestEndpoints(httplib::Server &server, SandboxContext &context);
void registerLoginEndpoints(httplib::Server &server, SandboxContext &context);
void registerCaxtorEndpoints(httplib::Server &server, SandboxContext &context);
void registerRetaguardaEndpoints(httplib::Server &server, SandboxContext &context);
void registerBatchEndpoints(httplib::Server &server, SandboxContext &context);
void registerNfeEndpoints(httplib::Server &server, SandboxContext &context);
void registerSpreadsheetEndpoints(httplib::Server &server, SandboxContext &context);
