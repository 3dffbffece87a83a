#pragma once

// Makes worker threads safe to end in the Windows build. MinGW-w64 emulates thread-local
// variables, and when a thread ends it frees their storage before the destructors of
// thread-local objects run. Qt's regular expressions keep such an object (the JIT stack) in
// every thread that matched with the JIT, so a worker that ran one read freed memory as it
// ended: a crash, or a runtime lock left held that the program's exit then waited on for ever.
// Without the JIT that object is never made. Call it first in main, before any regular
// expression is made; elsewhere it does nothing.
void keepThreadExitSafe();
