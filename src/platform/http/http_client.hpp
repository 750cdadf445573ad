#pragma once
// The HTTP client the client's own code talks to. An answer is handed over as
// it arrives: the head of the final answer first, then the body chunk by
// chunk, so a reader can turn an answer down before it reads any of the body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/error.hpp"
#include "url/url.hpp"

namespace vq::platform {

enum class HttpMethod { Get, Head };

struct HttpHeader {
  std::string name;
  std::string value;
  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  url::Url url;
  // Sent after the client's default headers, in this order.
  std::vector<HttpHeader> headers;
};

// The head of the final answer, after redirects.
struct HttpResponseHead {
  long status = 0;
  // The exact body length the answer announced (Content-Length), if any.
  std::optional<std::uint64_t> content_length;
  // In the order received; values without surrounding blanks. Trailers are
  // not among them.
  std::vector<HttpHeader> headers;
};

// The value of the first header called `name` (compared without regard to
// ASCII case), if there is one.
std::optional<std::string_view> first_header(const std::vector<HttpHeader>& headers, std::string_view name);

// Receives one answer. Answering false stops the exchange: nothing more is
// handed over and the rest of the body is not read.
class HttpResponseReader {
 public:
  virtual ~HttpResponseReader() = default;
  virtual bool on_head(const HttpResponseHead& head) = 0;
  virtual bool on_body(std::string_view chunk) = 0;
};

// How an exchange ended after the head had been handed over.
enum class HttpBodyEnd {
  Complete,   // the whole body arrived
  Stopped,    // the reader stopped it
  ReadError,  // the body broke off; what arrived before had been handed over
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends `request` and hands its answer to `reader`. Fails without calling
  // the reader when no answer arrived: no connection, a certificate, TLS,
  // proxy or protocol failure, or the time ran out before the head.
  // One exchange at a time.
  virtual Result<HttpBodyEnd> send(const HttpRequest& request, HttpResponseReader& reader) = 0;
};

}  // namespace vq::platform
