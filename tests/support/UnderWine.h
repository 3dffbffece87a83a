#pragma once

namespace test_support {

// True when the test runs under Wine on Linux rather than on Windows itself: a few checks
// depend on what Wine does differently (its fonts), not on the program.
bool runningUnderWine();

} // namespace test_support
