#pragma once

#include <functional>

// Letting go of something that touches the file system (closing a database, removing a
// temporary copy) takes as long as the disk wants, so the event loop hands it here and goes
// on. The work runs on a thread of its own, one piece after another in the order given.
void releaseInBackground(std::function<void()> work);

// Waits until every piece given so far has run. The program calls it before it ends, so that
// nothing it made is left behind; tests call it before they look.
void waitForBackgroundReleases();
