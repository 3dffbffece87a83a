#include "core/BackgroundRelease.h"

#include <QThreadPool>

namespace {

// One thread, kept for the whole run; its destructor, at the program's end, waits as well.
struct ReleaseThread {
    QThreadPool pool;
    ReleaseThread() {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
};

ReleaseThread &releaseThread() {
    static ReleaseThread thread;
    return thread;
}

} // namespace

void releaseInBackground(std::function<void()> work) {
    releaseThread().pool.start([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // A release that fails has nobody to tell; the leftover rule cleans up later.
        }
    });
}

void waitForBackgroundReleases() {
    releaseThread().pool.waitForDone();
}
