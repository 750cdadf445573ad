/*
 * Fills a buffer from getrandom in one call, retrying only after a signal interrupts it; an error
 * or short count becomes a failure.
 */
#include "platform/api/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vq::platform {

Result<void> secure_random(std::span<std::byte> out) {
  ssize_t n;
  do {
    n = ::getrandom(out.data(), out.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(std::string("getrandom failed: ") + std::strerror(errno));
  // A partial fill is reported, never topped up by a second call.
  if (static_cast<std::size_t>(n) != out.size()) return fail("getrandom returned fewer bytes than asked");
  return {};
}

}  // namespace vq::platform
