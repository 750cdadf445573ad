#include "page_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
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

struct TlsIdentity {
  SSL_CTX* context = nullptr;  // lives as long as the process
  std::string certificate_pem;
};

const TlsIdentity& tls_identity() {
  static const TlsIdentity identity = [] {
    char curve[] = "P-256";
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve);
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a test key");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (san == nullptr) throw std::runtime_error("cannot make a test certificate");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign a test certificate");

    TlsIdentity made;
    made.context = SSL_CTX_new(TLS_server_method());
    if (made.context == nullptr || SSL_CTX_use_certificate(made.context, cert) != 1 ||
        SSL_CTX_use_PrivateKey(made.context, key) != 1) {
      throw std::runtime_error("cannot set up TLS");
    }
    BIO* pem = BIO_new(BIO_s_mem());
    if (pem == nullptr || PEM_write_bio_X509(pem, cert) != 1) throw std::runtime_error("cannot write a certificate");
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem, &data);
    made.certificate_pem.assign(data, static_cast<std::size_t>(size));
    BIO_free(pem);
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
  }();
  return identity;
}

}  // namespace

const std::string& page_server_certificate_pem() { return tls_identity().certificate_pem; }

PageServer::PageServer() {
  // A peer that hangs up while a TLS record is written would otherwise end
  // the process: OpenSSL writes without MSG_NOSIGNAL.
  std::signal(SIGPIPE, SIG_IGN);
  (void)tls_identity();

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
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
  std::lock_guard lock(shared_->mutex);
  for (int fd : shared_->open) ::shutdown(fd, SHUT_RDWR);
}

void PageServer::accept_connections(const std::shared_ptr<Shared>& shared) {
  while (true) {
    const int fd = ::accept4(shared->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (shared->stopping || (errno != EINTR && errno != ECONNABORTED)) return;
      continue;
    }
    std::lock_guard lock(shared->mutex);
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
  bool ok = ::recv(fd, &first, 1, MSG_PEEK) == 1;
  if (ok && first == 0x16) {  // a TLS handshake record
    ssl = SSL_new(tls_identity().context);
    ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
  }

  std::string head;
  char buffer[4096];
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
      const int size = static_cast<int>(reply.size() - sent);
      const long wrote = ssl ? SSL_write(ssl, reply.data() + sent, size)
                             : ::send(fd, reply.data() + sent, static_cast<std::size_t>(size), MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
  }
  if (ssl != nullptr) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->open.erase(std::find(shared->open.begin(), shared->open.end(), fd));
  }
  ::close(fd);
}

}  // namespace vq::test
