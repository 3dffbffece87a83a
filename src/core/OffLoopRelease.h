#pragma once

#include "core/BackgroundRelease.h"

#include <memory>
#include <utility>

// Destroys a value on the background release thread: freeing a tree of millions of nodes
// holds the thread that frees it for tenths of a second, and that must not be the event
// loop's. The value must own what it frees and refer to nothing the loop goes on using.
template <typename T> void releaseOffLoop(T &&value) {
    auto held = std::make_shared<std::remove_cvref_t<T>>(std::forward<T>(value));
    releaseInBackground([held = std::move(held)]() mutable { held.reset(); });
}
