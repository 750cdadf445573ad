#pragma once
// How long a test waits for something that must happen before it calls it a
// hang: far beyond what a sanitized build needs on a machine loaded several
// times over its cores, and below every ctest timeout, so that a hang fails
// with its reason rather than as a killed test.

#include <chrono>

namespace vq::test {

inline constexpr std::chrono::seconds hang_limit{60};

}  // namespace vq::test
