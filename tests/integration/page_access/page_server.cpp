#include "page_server.hpp"

#include "self_signed_tls.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace vq::test {
namespace {

constexpr std::string_view page_body = "<!doctype html><html><head><title>page</title></head><body>page</body></html>";

}  // namespace

const std::string& page_server_certificate_pem() { return self_signed_tls().certificate_pem; }

PageServer::PageServer() {
  // A peer that hangs up while a TLS record is written would otherwise end
  // the process: OpenSSL writes without MSG_NOSIGNAL.
  std::signal(SIGPIPE, SIG_IGN);
  (void)self_signed_tls();

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free port; getsockname below writes the chosen one back into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Close only a socket that was created, so a failed bind, listen or getsockname does not leak
    // it.
    if (listener >= 0) ::close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  shared_->listener = listener;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([shared = shared_] { accept_connections(shared); });
}

PageServer::~PageServer() {
  shared_->stopping = true;
  // Wakes the blocked accept; then every open connection's read. The
  // connections close their own sockets.
  ::shutdown(shared_->listener, SHUT_RDWR);
  acceptor_.join();
  ::close(shared_->listener);
  // serve erases its descriptor under this mutex before closing it, so every descriptor still
  // listed here is open and belongs to its connection.
  std::lock_guard lock(shared_->mutex);
  for (int fd : shared_->open) ::shutdown(fd, SHUT_RDWR);
}

void PageServer::accept_connections(const std::shared_ptr<Shared>& shared) {
  while (true) {
    const int fd = ::accept4(shared->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // EINTR and ECONNABORTED are passing failures and accepting goes on; any other error, or any
      // error once stopping is set, ends the loop.
      if (shared->stopping || (errno != EINTR && errno != ECONNABORTED)) return;
      continue;
    }
    std::lock_guard lock(shared->mutex);
    // A connection accepted while the server is stopping is closed, not served.
    if (shared->stopping) {
      ::close(fd);
      return;
    }
    shared->open.push_back(fd);
    std::thread([shared, fd] { serve(shared, fd); }).detach();
  }
}

void PageServer::serve(const std::shared_ptr<Shared>& shared, int fd) {
  // Connections the browser opens ahead and never uses end on their own.
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  SSL* ssl = nullptr;
  unsigned char first = 0;
  // MSG_PEEK leaves the byte queued, so SSL_accept or the plain read below still sees the whole
  // stream.
  bool ok = ::recv(fd, &first, 1, MSG_PEEK) == 1;
  if (ok && first == 0x16) {  // a TLS handshake record
    ssl = SSL_new(self_signed_tls().context);
    ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
  }

  std::string head;
  char buffer[4096];
  // Reading stops at the blank line ending the head, or once 64 KiB have been collected; at that
  // cap ok stays true and the page is still sent.
  while (ok && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const long got = ssl ? SSL_read(ssl, buffer, sizeof buffer) : ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      ok = false;
    } else {
      head.append(buffer, static_cast<std::size_t>(got));
    }
  }
  if (ok) {
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(page_body.size()) +
                              "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + std::string(page_body);
    std::size_t sent = 0;
    while (sent < reply.size()) {
      // SSL_write takes an int length; the reply is far below INT_MAX.
      const int size = static_cast<int>(reply.size() - sent);
      const long wrote = ssl ? SSL_write(ssl, reply.data() + sent, size)
                             : ::send(fd, reply.data() + sent, static_cast<std::size_t>(size), MSG_NOSIGNAL);
      // A write error or timeout ends sending; the connection is closed below either way.
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
  }
  if (ssl != nullptr) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  {
    // The descriptor leaves the list before it is closed, so the destructor never shuts down a
    // number the system may already have reused.
    std::lock_guard lock(shared->mutex);
    shared->open.erase(std::find(shared->open.begin(), shared->open.end(), fd));
  }
  ::close(fd);
}

}  // namespace vq::test
