#pragma once
// The documents the client carries inside itself, and the hashes that widen
// their content-security policy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vq::platform {

// One document: its exact path (with the leading "/"), the length of its
// decoded bytes and the bytes as one Brotli stream.
struct EmbeddedDocument {
  std::string_view path;
  std::size_t size = 0;
  std::span<const std::uint8_t> brotli;
};

enum class CspHashKind { script, style };

// A hash source such as 'sha256-...', quotes included.
struct CspHash {
  CspHashKind kind = CspHashKind::script;
  std::string_view source;
  friend bool operator==(const CspHash&, const CspHash&) = default;
};

// The hashes that apply to one HTML document only.
struct PageHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

// Three read-only views of constant tables; copying it copies three spans.
class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  constexpr EmbeddedAssets(std::span<const EmbeddedDocument> documents,
                           std::span<const CspHash> global_hashes,
                           std::span<const PageHashes> page_hashes)
      : documents_(documents), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // The decoded bytes of the document at exactly `path`; nothing for a path
  // outside the table, and nothing when its stream does not decode to the
  // recorded length.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // The global hashes followed by the ones recorded for `path`.
  [[nodiscard]] std::vector<CspHash> csp_hashes(std::string_view path) const;

  [[nodiscard]] std::span<const EmbeddedDocument> documents() const { return documents_; }

  // Equal when both view the same tables.
  friend bool operator==(const EmbeddedAssets& a, const EmbeddedAssets& b) {
    return same(a.documents_, b.documents_) && same(a.global_hashes_, b.global_hashes_) &&
           same(a.page_hashes_, b.page_hashes_);
  }

 private:
  template <typename T>
  static bool same(std::span<const T> a, std::span<const T> b) {
    return a.data() == b.data() && a.size() == b.size();
  }

  std::span<const EmbeddedDocument> documents_;
  std::span<const CspHash> global_hashes_;
  std::span<const PageHashes> page_hashes_;
};

}  // namespace vq::platform
