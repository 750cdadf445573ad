#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for integration tests: real
// sockets, optionally TLS with a self-signed certificate made at start. Each
// request is answered with the exact bytes the script returns, so tests can
// send malformed, oversized or broken-off answers. Every request is logged.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.1"
  HeaderList headers;  // in the order received
  int connection = 0;  // which accepted connection carried it, from 0

  // The first header called `name`, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedReply {
  std::string bytes;    // written as they are
  bool close = false;   // close the connection once they are written
  bool silent = false;  // write nothing and hold the connection until the server stops
};

// A reply with a status line, the headers and a Content-Length for `body`.
ScriptedReply http_reply(int status, HeaderList headers, std::string_view body = {});
// A reply whose body is sent in chunked coding, one chunk per element, then
// the trailers.
ScriptedReply chunked_reply(int status, HeaderList headers, const std::vector<std::string>& chunks,
                            const HeaderList& trailers = {});
// Headers only: for HEAD, or the start of a reply a test completes itself.
std::string reply_head(int status, const HeaderList& headers);

class HttpTestServer {
 public:
  using Script = std::function<ScriptedReply(const ReceivedRequest&)>;
  enum class Transport { Plain, SelfSignedTls };

  explicit HttpTestServer(Script script, Transport transport = Transport::Plain);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>/" (https for TLS).
  std::string root() const;
  std::vector<ReceivedRequest> requests() const;
  // Waits until `count` requests have been logged, up to `limit`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit);
  int connections() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A port on 127.0.0.1 that refuses every connection while this lives. It is
// bound and never listens, so no other socket can take it meanwhile, as one
// could take the port of a server that has stopped.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/".
  std::string root() const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vq::test
