#pragma once

#include <cstddef>
#include <span>

#include "platform/api/error.hpp"

namespace vq::platform {

// Fills `out` from the kernel's secure random source (getrandom(2)) in one
// request; a short fill is a failure.
Result<void> secure_random(std::span<std::byte> out);

}  // namespace vq::platform
