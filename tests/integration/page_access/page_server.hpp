#pragma once
// A loopback server that answers every request with one small HTML page, over
// plain HTTP and over TLS on the same port: a connection that opens with a TLS
// handshake gets TLS. So http://127.0.0.1:<port>/ and https://127.0.0.1:<port>/
// differ in nothing but the scheme.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vq::test {

// The self-signed certificate every PageServer presents (for 127.0.0.1 and
// localhost), in PEM form, for the web view to allow.
const std::string& page_server_certificate_pem();

class PageServer {
 public:
  // Listens on 127.0.0.1 at a free port; throws when it cannot.
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  // What the acceptor and the connections use; each connection runs detached
  // and keeps it alive until it has closed its socket.
  struct Shared {
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<int> open;  // connections being served, to cut off at the end
  };
  static void accept_connections(const std::shared_ptr<Shared>& shared);
  static void serve(const std::shared_ptr<Shared>& shared, int fd);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::uint16_t port_ = 0;
  std::thread acceptor_;
};

}  // namespace vq::test
