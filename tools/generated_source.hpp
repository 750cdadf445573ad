#pragma once
// Helpers shared by the build-time generators: whole-file reads and writes,
// and C++ text for byte tables and string literals.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vq::tools {

inline std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Written whole or not at all, so a failed run leaves no half source for
// the next build to compile.
inline bool write_file(const std::string& path, std::string_view text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size()))) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

// Only characters that need no escaping inside a C++ string literal.
inline bool is_plain_literal(std::string_view text) {
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("/._-@+=' ").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// "{0x.., ...}" with sixteen bytes a line.
inline std::string byte_table(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += (i % 16 == 0) ? "\n    " : " ";
    out += "0x";
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
    out += ',';
  }
  out += "\n}";
  return out;
}

}  // namespace vq::tools
