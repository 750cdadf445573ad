#pragma once
// A TLS server identity that nobody trusts: a key and a self-signed
// certificate for 127.0.0.1 and localhost, made once per test process.

#include <openssl/ssl.h>

#include <string>

namespace vq::test {

struct SelfSignedTls {
  SSL_CTX* context = nullptr;  // a server context; lives as long as the process
  std::string certificate_pem;
};

const SelfSignedTls& self_signed_tls();

}  // namespace vq::test
