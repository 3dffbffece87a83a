#pragma once

#include "SandboxContext.h"

namespace httplib {
class Server;
}

// retaguarda/staging/: start, reset, table, status, validate, process, process-status, complete.
void registerRetaguardaStagingEndpoints(httplib::Server &server, SandboxContext &context);
