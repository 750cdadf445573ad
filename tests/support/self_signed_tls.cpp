#include "self_signed_tls.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vq::test {
namespace {

SelfSignedTls make_identity() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a test key");
  // The version field counts from zero, so 2 means X.509 v3, which the subject-alt-name extension
  // needs.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The certificate is valid from an hour before creation to a day after, so small clock
  // differences do not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // The names match, so only the missing trust can make a client refuse it.
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (san == nullptr) throw std::runtime_error("cannot make a test certificate");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign a test certificate");

  SelfSignedTls made;
  made.context = SSL_CTX_new(TLS_server_method());
  if (made.context == nullptr || SSL_CTX_use_certificate(made.context, cert) != 1 ||
      SSL_CTX_use_PrivateKey(made.context, key) != 1) {
    throw std::runtime_error("cannot set up the test TLS context");
  }
  BIO* pem = BIO_new(BIO_s_mem());
  if (pem == nullptr || PEM_write_bio_X509(pem, cert) != 1) throw std::runtime_error("cannot write a certificate");
  char* data = nullptr;
  // The returned pointer points into the BIO's own buffer, so the text is copied before BIO_free.
  const long size = BIO_get_mem_data(pem, &data);
  made.certificate_pem.assign(data, static_cast<std::size_t>(size));
  BIO_free(pem);
  X509_free(cert);
  EVP_PKEY_free(key);
  return made;
}

}  // namespace

const SelfSignedTls& self_signed_tls() {
  // A function-local static is built once and thread-safely; if make_identity throws, the next
  // call tries again.
  static const SelfSignedTls identity = make_identity();
  return identity;
}

}  // namespace vq::test
