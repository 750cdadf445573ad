// Build-time generator: decodes the 32 by 32 application icon (a PNG) into a
// C++ source holding its 4,096 bytes of RGBA, so the running client needs no
// image decoder for its window icon.
//
//   vq_embed_icon --output FILE ICON.png
//
// Accepts 8-bit RGBA or RGB, non-interlaced, with any of the five row
// filters; RGB gets an opaque alpha.

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "generated_source.hpp"

namespace {

constexpr std::uint32_t icon_side = 32;

int fail(const std::string& message) {
  std::fprintf(stderr, "vq_embed_icon: %s\n", message.c_str());
  return 1;
}

std::uint32_t big_endian_32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint8_t paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return static_cast<std::uint8_t>(left);
  if (to_up <= to_up_left) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(up_left);
}

struct Decoded {
  std::vector<std::uint8_t> rgba;
  std::string error;
};

Decoded decode_png(const std::vector<std::uint8_t>& file) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
    return {{}, "not a PNG file"};
  }
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
  std::vector<std::uint8_t> compressed;
  bool ended = false;
  for (std::size_t pos = 8; pos < file.size() && !ended;) {
    if (file.size() - pos < 12) return {{}, "truncated chunk"};
    const std::uint32_t length = big_endian_32(&file[pos]);
    if (length > file.size() - pos - 12) return {{}, "truncated chunk"};
    const std::uint8_t* kind = &file[pos + 4];
    const std::uint8_t* data = kind + 4;
    const auto crc = crc32(crc32(0, nullptr, 0), kind, length + 4);
    if (crc != big_endian_32(data + length)) return {{}, "chunk CRC mismatch"};
    const std::string name(kind, kind + 4);
    if (name == "IHDR") {
      if (length != 13) return {{}, "bad IHDR"};
      width = big_endian_32(data);
      height = big_endian_32(data + 4);
      colour_type = data[9];
      if (data[8] != 8 || (colour_type != 6 && colour_type != 2) || data[10] != 0 ||
          data[11] != 0 || data[12] != 0) {
        return {{}, "only 8-bit RGBA or RGB, non-interlaced PNG is supported"};
      }
    } else if (name == "IDAT") {
      compressed.insert(compressed.end(), data, data + length);
    } else if (name == "IEND") {
      ended = true;
    }
    pos += 12 + length;
  }
  if (colour_type < 0 || !ended) return {{}, "missing IHDR or IEND"};
  if (width != icon_side || height != icon_side) return {{}, "the icon must be 32 by 32"};

  const std::size_t channels = colour_type == 6 ? 4 : 3;
  const std::size_t stride = width * channels;
  std::vector<std::uint8_t> raw(height * (stride + 1));
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    return {{}, "image data does not inflate to the image's size"};
  }

  std::vector<std::uint8_t> pixels(height * stride);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &pixels[y * stride];
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      const int left = x >= channels ? row[x - channels] : 0;
      const int up = above ? above[x] : 0;
      const int up_left = above && x >= channels ? above[x - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, up_left); break;
        default: return {{}, "unknown row filter"};
      }
      row[x] = static_cast<std::uint8_t>(in[x] + predicted);
    }
  }
  if (channels == 4) return {pixels, {}};
  std::vector<std::uint8_t> rgba;
  rgba.reserve(width * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    rgba.insert(rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 0xFF});
  }
  return {rgba, {}};
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, input;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (input.empty()) {
      input = arg;
    } else {
      return fail("unexpected argument: " + arg);
    }
  }
  if (output.empty() || input.empty()) return fail("usage: --output FILE ICON.png");

  const auto file = vq::tools::read_file(input);
  if (!file) return fail("cannot read " + input);
  const Decoded icon = decode_png(*file);
  if (!icon.error.empty()) return fail(input + ": " + icon.error);

  const std::string out =
      "// Generated at build time by tools/embed_icon.cpp from config/icons/32x32.png.\n"
      "// Do not edit.\n"
      "#include \"config/window_icon.hpp\"\n\n"
      "namespace vq::config {\nnamespace {\n\n"
      "constexpr std::uint8_t pixels[4096] = " +
      vq::tools::byte_table(icon.rgba) +
      ";\n\n}  // namespace\n\n"
      "std::span<const std::uint8_t, 4096> default_window_icon_rgba() { return pixels; }\n\n"
      "}  // namespace vq::config\n";
  if (!vq::tools::write_file(output, out)) return fail("cannot write " + output);
  return 0;
}
