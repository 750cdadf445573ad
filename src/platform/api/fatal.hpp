#pragma once

#include <string_view>

namespace vq {

// For failures the client cannot live with: writes the message and a line
// break to standard error, then aborts. Nothing is unwound or saved.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vq
