#include "platform/assets/embedded_assets.hpp"

#include <brotli/decode.h>

namespace vq::platform {

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
  for (const EmbeddedDocument& document : documents_) {
    if (document.path != path) {
      continue;
    }
    // The recorded length is the whole output buffer: a stream that wants
    // more, or ends short of it, is not the document that was embedded.
    std::vector<std::uint8_t> bytes(document.size);
    std::size_t decoded = bytes.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        document.brotli.size(), document.brotli.data(), &decoded, bytes.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != document.size) {
      return std::nullopt;
    }
    return bytes;
  }
  return std::nullopt;
}

std::vector<CspHash> EmbeddedAssets::csp_hashes(std::string_view path) const {
  std::vector<CspHash> hashes(global_hashes_.begin(), global_hashes_.end());
  for (const PageHashes& page : page_hashes_) {
    if (page.path == path) {
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    }
  }
  return hashes;
}

}  // namespace vq::platform
