#include "oauth/request_head.hpp"

#include <cstdint>

namespace vq::oauth {

namespace {

constexpr std::string_view returned_page =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Vornel Quisk</title>"
    "<h1>Return to Vornel Quisk</h1>"
    "<p>The game has received your Discord response. You can close this tab.</p></html>";
constexpr std::string_view invalid_page = "Invalid or expired Vornel Quisk return.";

}  // namespace

HeadProgress append_read(std::string& buffer, std::string_view bytes) {
  if (buffer.size() + bytes.size() > max_request_bytes) return HeadProgress::TooLarge;
  buffer.append(bytes);
  if (buffer.size() < 4) return HeadProgress::NeedMore;
  return buffer.find("\r\n\r\n") == std::string::npos ? HeadProgress::NeedMore : HeadProgress::Complete;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < length) return false;
    const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

std::string return_answer(ReturnOutcome outcome) {
  const bool returned = outcome == ReturnOutcome::Returned;
  const std::string_view body = returned ? returned_page : invalid_page;
  std::string answer = returned ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
  answer += "Content-Type: text/html; charset=utf-8\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  answer += "Cache-Control: no-store\r\n";
  answer += "Referrer-Policy: no-referrer\r\n";
  answer += "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n";
  answer += "X-Content-Type-Options: nosniff\r\n";
  answer += "Connection: close\r\n";
  answer += "\r\n";
  answer += body;
  return answer;
}

}  // namespace vq::oauth
