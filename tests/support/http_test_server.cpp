#include "http_test_server.hpp"

#include "self_signed_tls.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vq::test {
namespace {

// Lowers ASCII letters only, with no dependence on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Header names compare without regard to case.
bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Example: "GET /a HTTP/1.1" gives method GET, target /a and version HTTP/1.1; without a second
// space the target runs to the end of the line and the version stays empty. Header lines without a
// colon are skipped.
ReceivedRequest parse_request(std::string_view head) {
  ReceivedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view first = head.substr(0, line_end);
  std::size_t sp1 = first.find(' ');
  std::size_t sp2 = first.find(' ', sp1 + 1);
  request.method = std::string(first.substr(0, sp1));
  request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  if (sp2 != std::string_view::npos) request.version = std::string(first.substr(sp2 + 1));
  // The head arrives cut before the blank line, so the last header line has no trailing CRLF and
  // runs to the end.
  while (line_end != std::string_view::npos) {
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line =
        head.substr(start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

std::string reason(int status) { return status >= 200 && status < 300 ? "OK" : "Status"; }

}  // namespace

// The first match in order wins; later duplicates are ignored.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequal(key, name)) return value;
  }
  return std::nullopt;
}

// Status line, then one line per header, then the empty line that ends the head.
std::string reply_head(int status, const HeaderList& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

ScriptedReply http_reply(int status, HeaderList headers, std::string_view body) {
  // The length comes from the body, e.g. "hello" gives Content-Length: 5, so the reply is complete
  // without closing the connection.
  headers.emplace_back("Content-Length", std::to_string(body.size()));
  return ScriptedReply{reply_head(status, headers) + std::string(body)};
}

ScriptedReply chunked_reply(int status, HeaderList headers, const std::vector<std::string>& chunks,
                            const HeaderList& trailers) {
  headers.emplace_back("Transfer-Encoding", "chunked");
  std::string out = reply_head(status, headers);
  for (const std::string& chunk : chunks) {
    char size[32];
    // Each chunk is preceded by its size in hex, e.g. 26 bytes gives "1a"; the zero-size chunk,
    // any trailers and the final empty line end the body.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    out += size + chunk + "\r\n";
  }
  out += "0\r\n";
  for (const auto& [name, value] : trailers) out += name + ": " + value + "\r\n";
  return ScriptedReply{out + "\r\n"};
}

struct HttpTestServer::State {
  Script script;
  SSL_CTX* tls = nullptr;  // shared, lives as long as the process
  int listener = -1;
  // A byte written to wake[1] by the destructor makes the acceptor's poll return.
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable stop_signal;
  bool stopping = false;
  // Counts accepted connections, and each one's count becomes the connection index in its
  // requests.
  int accepted = 0;
  // Sockets still being served, so the destructor can shut them down.
  std::vector<int> open;
  std::vector<std::thread> workers;
  std::vector<ReceivedRequest> log;
  std::condition_variable logged;

  void accept_loop() {
    while (true) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      // Blocks with no timeout on both the listener and the wake pipe; an interrupted poll retries
      // and any other error ends the loop.
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      // A failed accept goes back to polling.
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      // Checked under the mutex, so a connection accepted during shutdown is closed instead of
      // starting a worker that the destructor has already taken.
      if (stopping) {
        ::close(fd);
        return;
      }
      open.push_back(fd);
      workers.emplace_back(&State::serve, this, fd, accepted++);
    }
  }

  void serve(int fd, int index) {
    SSL* ssl = nullptr;
    auto receive = [&](char* data, int size) {
      return ssl ? SSL_read(ssl, data, size) : static_cast<int>(::recv(fd, data, static_cast<std::size_t>(size), 0));
    };
    auto send_all = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        int n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                    : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    };

    bool ready = true;
    if (tls) {
      ssl = SSL_new(tls);
      SSL_set_fd(ssl, fd);
      // A failed handshake skips serving and goes straight to cleanup.
      ready = SSL_accept(ssl) == 1;
    }
    std::string buffer;
    while (ready) {
      std::size_t end;
      bool open_connection = true;
      // Reads until the buffer holds a whole head; bytes after the blank line stay in the buffer
      // and begin the next request.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        char chunk[4096];
        int n = receive(chunk, sizeof chunk);
        if (n <= 0) {
          open_connection = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (!open_connection) break;
      ReceivedRequest request = parse_request(std::string_view(buffer).substr(0, end));
      buffer.erase(0, end + 4);
      request.connection = index;
      {
        std::lock_guard lock(mutex);
        // Logged before the script runs, so a test waiting for requests sees it even when no reply
        // comes.
        log.push_back(request);
      }
      logged.notify_all();
      ScriptedReply reply = script(request);
      if (reply.silent) {
        std::unique_lock lock(mutex);
        // A silent reply holds the connection open without answering until the server stops.
        stop_signal.wait(lock, [this] { return stopping; });
        break;
      }
      // A failed send or a reply marked close ends the connection.
      if (!send_all(reply.bytes) || reply.close) break;
    }

    {
      std::lock_guard lock(mutex);
      // Removed from open before the descriptor is closed, so the destructor never shuts down a
      // descriptor number that has been reused.
      open.erase(std::remove(open.begin(), open.end(), fd), open.end());
    }
    if (ssl) SSL_free(ssl);
    ::close(fd);
  }
};

HttpTestServer::HttpTestServer(Script script, Transport transport) : state_(std::make_unique<State>()) {
  // A client that hangs up early must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  State& s = *state_;
  s.script = std::move(script);
  // The shared context from self_signed_tls.
  if (transport == Transport::SelfSignedTls) s.tls = self_signed_tls().context;

  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(s.wake, O_CLOEXEC) != 0) {
    // Thrown before the acceptor starts, so no thread is left running.
    throw std::runtime_error("cannot start the test server");
  }
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread(&State::accept_loop, &s);
}

HttpTestServer::~HttpTestServer() {
  // Order matters: the flag releases silent workers, the pipe byte stops the acceptor, and joining
  // the acceptor first means no new worker can appear once workers is taken.
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.stop_signal.notify_all();
  char byte = 0;
  (void)!::write(s.wake[1], &byte, 1);
  s.acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(s.mutex);
    // Wakes workers blocked in a read.
    for (int fd : s.open) ::shutdown(fd, SHUT_RDWR);
    workers = std::move(s.workers);
  }
  // Joined outside the lock, because each exiting worker takes the mutex to remove its socket.
  for (std::thread& worker : workers) worker.join();
  ::close(s.listener);
  ::close(s.wake[0]);
  ::close(s.wake[1]);
}

std::uint16_t HttpTestServer::port() const { return state_->port; }

std::string HttpTestServer::root() const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) + "/";
}

std::vector<ReceivedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

bool HttpTestServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  // False when fewer than count requests are logged within the limit.
  return state_->logged.wait_for(lock, limit, [&] { return state_->log.size() >= count; });
}

int HttpTestServer::connections() const {
  std::lock_guard lock(state_->mutex);
  // Includes connections whose TLS handshake failed.
  return state_->accepted;
}

// Bound but never listening, so a connection to this port is refused, while holding the port keeps
// other sockets from taking it.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot reserve a port");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

// Always plain http.
std::string RefusingPort::root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace vq::test
