#pragma once
// The one failure of URL Pattern construction: the standard throws a TypeError
// and says no more, so the message is only for people reading logs and tests.

#include <string>

namespace vq::url {

struct PatternError {
  std::string message;
};

}  // namespace vq::url
