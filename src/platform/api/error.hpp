#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vq::platform {

// A failure the caller may report: one line of English.
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace vq::platform
