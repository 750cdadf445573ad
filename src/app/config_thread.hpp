#pragma once

#include <cstddef>
#include <functional>

#include "platform/api/error.hpp"

namespace vq::app {

// The configuration is built on a thread of its own with this stack.
inline constexpr std::size_t configuration_stack_size = 8 * 1024 * 1024;

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits
// for it. Fails when the thread cannot be created or joined.
platform::Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work);

}  // namespace vq::app
