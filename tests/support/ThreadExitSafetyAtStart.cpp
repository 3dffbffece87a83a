#include "core/SqliteOpenGuard.h"
#include "core/ThreadExitSafety.h"

// Every test program starts as the program does (see keepThreadExitSafe and guardSqliteOpens),
// before its main: SQLite's opens are guarded before an in-process stand-in's threads use it.
namespace {
[[maybe_unused]] const bool threadExitSafe = (keepThreadExitSafe(), guardSqliteOpens(), true);
}
