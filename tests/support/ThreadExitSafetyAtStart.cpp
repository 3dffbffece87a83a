#include "core/ThreadExitSafety.h"

// Every test program starts as the program does (see keepThreadExitSafe), before its main.
namespace {
[[maybe_unused]] const bool threadExitSafe = (keepThreadExitSafe(), true);
}
