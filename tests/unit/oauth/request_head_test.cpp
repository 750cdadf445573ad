/*
 * Tests reading an HTTP request head in chunks up to max_request_bytes, and the byte-exact answers
 * sent for a good return and a bad return.
 */
#include "oauth/request_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vq::oauth {
namespace {

// The end of the head is found even when the blank line is split across reads. Bytes after it stay
// in the buffer.
TEST(RequestHead, EmptyLineIsFoundAcrossReads) {
  std::string buffer;
  EXPECT_EQ(append_read(buffer, "GE"), HeadProgress::NeedMore);
  EXPECT_EQ(append_read(buffer, "T / HTTP/1.1\r\n\r"), HeadProgress::NeedMore);
  EXPECT_EQ(append_read(buffer, "\nextra"), HeadProgress::Complete);
  EXPECT_EQ(buffer, "GET / HTTP/1.1\r\n\r\nextra");
}

TEST(RequestHead, CapIsExactly8192Bytes) {
  // A head of exactly max_request_bytes (8192 bytes) completes: 8188 bytes of 'a' plus the
  // four-byte blank line.
  std::string exact(max_request_bytes - 4, 'a');
  std::string buffer;
  EXPECT_EQ(append_read(buffer, exact), HeadProgress::NeedMore);
  EXPECT_EQ(append_read(buffer, "\r\n\r\n"), HeadProgress::Complete);
  EXPECT_EQ(buffer.size(), max_request_bytes);

  // A read that crosses the cap is refused even when it holds the empty line.
  std::string over(max_request_bytes - 3, 'a');
  // 8189 + 4 = 8193 bytes is over the cap. It is refused even though the blank line is present, so
  // the size is checked before the search.
  EXPECT_EQ(append_read(over, "\r\n\r\n"), HeadProgress::TooLarge);

  std::string full(max_request_bytes, 'a');
  // A buffer already at the cap refuses any further byte.
  EXPECT_EQ(append_read(full, "a"), HeadProgress::TooLarge);
}

TEST(RequestHead, AnswersAreByteExact) {
  const std::string headers =
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: {n}\r\n"
      "Cache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Connection: close\r\n"
      "\r\n";
  // Puts the given Content-Length into the shared header block.
  auto with_length = [&](std::string length) {
    std::string text = headers;
    text.replace(text.find("{n}"), 3, length);
    return text;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n" + with_length("193") +
                         "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Vornel Quisk</title>"
                         "<h1>Return to Vornel Quisk</h1><p>The game has received your Discord response. "
                         "You can close this tab.</p></html>";
  const std::string bad =
      "HTTP/1.1 400 Bad Request\r\n" + with_length("39") + "Invalid or expired Vornel Quisk return.";
  EXPECT_EQ(return_answer(ReturnOutcome::Returned), ok);
  // 449 = 17 for the status line + 239 for the headers + 193 for the body.
  EXPECT_EQ(return_answer(ReturnOutcome::Returned).size(), 449u);
  EXPECT_EQ(return_answer(ReturnOutcome::Invalid), bad);
  // 303 = 26 for the status line + 238 for the headers (the length has one digit fewer) + 39 for
  // the body.
  EXPECT_EQ(return_answer(ReturnOutcome::Invalid).size(), 303u);
}

}  // namespace
}  // namespace vq::oauth
