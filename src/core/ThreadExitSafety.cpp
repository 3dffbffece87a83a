#include "core/ThreadExitSafety.h"

#include <QtGlobal>

void keepThreadExitSafe() {
#if defined(Q_OS_WIN) && defined(Q_CC_MINGW)
    // Read once, by the first regular expression compiled; set even over the person's own
    // setting, which would bring the fault back.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
}
