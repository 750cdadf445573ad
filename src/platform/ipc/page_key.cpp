/*
 * Renders the page key as hex and compares presented key text with the expected text. It ORs the
 * XOR of every byte pair, so the loop always runs over the full length wherever the first mismatch
 * lies.
 */
#include "platform/ipc/page_key.hpp"

#include <span>

#include "url/ascii.hpp"

namespace vq::platform {

std::string page_key_text(const PageKey& key) { return url::lower_hex(std::as_bytes(std::span(key))); }

bool page_key_matches(std::string_view presented, std::string_view expected) {
  // An early return on length alone; the key's length is not secret.
  if (presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace vq::platform
