#pragma once

#include "SandboxOptions.h"
#include "SandboxStore.h"

// What every endpoint family reads: the start options and the storage.
struct SandboxContext {
    const SandboxOptions &options;
    SandboxStore &store;
};
