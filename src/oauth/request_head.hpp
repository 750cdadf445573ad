#pragma once
// The byte-level side of serving one return request: putting the head
// together from reads, and the two answers. Pure, so it can be tested alone.

#include <cstddef>
#include <string>
#include <string_view>

namespace vq::oauth {

inline constexpr std::size_t max_request_bytes = 8192;
inline constexpr std::size_t max_read_bytes = 1024;

enum class HeadProgress { NeedMore, Complete, TooLarge };

// Adds one read to `buffer`. A read that would take the total past
// max_request_bytes is refused whole, even when it holds the empty line; the
// empty line (CR LF CR LF) is looked for over the whole buffer.
HeadProgress append_read(std::string& buffer, std::string_view bytes);

enum class ReturnOutcome { Returned, Invalid };

// The whole HTTP answer for an outcome: status line, seven header lines, the
// empty line and the body.
std::string return_answer(ReturnOutcome outcome);

}  // namespace vq::oauth
