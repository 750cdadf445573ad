/*
 * Builds the request head from successive socket reads under a size cap. Also formats the complete
 * HTTP answer for a return outcome: a product-named page on success and a short text otherwise.
 */
#include "oauth/request_head.hpp"

#include "vq/build_settings.hpp"

namespace vq::oauth {

namespace {

// The pages name the product; the name goes into HTML as it is.
constexpr bool needs_no_html_escaping(std::string_view text) {
  return text.find_first_of("<>&\"'") == std::string_view::npos;
}
// Checked at compile time, so a product name containing one of those five characters stops the
// build.
static_assert(needs_no_html_escaping(build::product_name));

std::string returned_page() {
  const std::string name(build::product_name);
  return "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>" + name + "</title>" +
         "<h1>Return to " + name + "</h1>" +
         "<p>The game has received your Discord response. You can close this tab.</p></html>";
}

std::string invalid_page() { return "Invalid or expired " + std::string(build::product_name) + " return."; }

}  // namespace

HeadProgress append_read(std::string& buffer, std::string_view bytes) {
  // For example, 8000 buffered bytes plus a 300-byte read give 8300 > 8192, so TooLarge is
  // returned and nothing is appended.
  if (buffer.size() + bytes.size() > max_request_bytes) return HeadProgress::TooLarge;
  buffer.append(bytes);
  if (buffer.size() < 4) return HeadProgress::NeedMore;
  // Searching the whole buffer finds an empty line whose four bytes arrived split across two
  // reads.
  return buffer.find("\r\n\r\n") == std::string::npos ? HeadProgress::NeedMore : HeadProgress::Complete;
}

std::string return_answer(ReturnOutcome outcome) {
  const bool returned = outcome == ReturnOutcome::Returned;
  const std::string body = returned ? returned_page() : invalid_page();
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
