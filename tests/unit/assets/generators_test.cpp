// The build-time generators, run on inputs made here rather than on the tree.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/shell_assets.hpp"
#include "test_files.hpp"

namespace vq::test {
namespace {

// The shell directory given by a macro; its four files are copied into each test's directory so
// the tests can alter them.
const std::filesystem::path shell_dir = VQ_SHELL_DIR;

// The script hash written into a generated shell source.
std::string generated_hash(const std::filesystem::path& source) {
  const std::string text = read_text(source);
  const std::string marker = "recovery_script_hash = \"";
  // Returns an empty string when the marker is absent; if there is no closing quote, the rest of
  // the text is taken.
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  return text.substr(start, text.find('"', start) - start);
}

class EmbedShell : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"index.html", "recovery.js", "recovery.css", "logo.webp"}) {
      std::filesystem::copy_file(shell_dir / name, dir.path() / name);
    }
  }

  // Runs the shell embedder with the script and page paths, one "/name=file" mapping for each
  // copied file, and then any extra arguments; returns the embedder's exit status.
  int embed(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {VQ_EMBED_SHELL, "--output", output().string(),
                                     "--script", "/recovery.js", "--page", "/index.html"};
    for (const char* name : {"index.html", "recovery.js", "recovery.css", "logo.webp"}) {
      argv.push_back("/" + std::string(name) + "=" + (dir.path() / name).string());
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv);
  }

  std::filesystem::path output() const { return dir.path() / "generated.cpp"; }

  TempDir dir;
};

TEST_F(EmbedShell, ChangedScriptGetsTheHashOfItsNewBytes) {
  ASSERT_EQ(embed(), 0);
  // Unchanged copies hash to the value compiled into the config, so the generator and the built
  // shell agree.
  EXPECT_EQ(generated_hash(output()), config::recovery_script_hash);

  const std::string changed = read_text(dir.path() / "recovery.js") + "// one more line\n";
  write_bytes(dir.path() / "recovery.js", changed);
  ASSERT_EQ(embed(), 0);
  const std::string hash = generated_hash(output());
  EXPECT_EQ(hash, sha256_source(changed));
  EXPECT_NE(hash, config::recovery_script_hash);
  // A 32-byte SHA-256 digest in base64 is 44 characters; "sha256-" and the two quotes of a CSP
  // source bring it to 53.
  EXPECT_EQ(hash.size(), 53u);
}

TEST_F(EmbedShell, RefusesIncompleteInputAndWritesNothing) {
  // Each test gets a new TempDir, so output is absent before the run, and its absence afterwards
  // means nothing was written.
  std::filesystem::remove(dir.path() / "recovery.css");
  EXPECT_NE(embed(), 0);
  EXPECT_FALSE(std::filesystem::exists(output()));

  write_bytes(dir.path() / "recovery.css", "p {}");
  // These are refused in turn: a second mapping for /index.html, a name without a leading slash,
  // and a name holding a double quote.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"/index.html=" + (dir.path() / "index.html").string()},
        std::vector<std::string>{"no-leading-slash=x"},
        std::vector<std::string>{"/quote\".js=" + (dir.path() / "index.html").string()}}) {
    SCOPED_TRACE(extra[0]);
    EXPECT_NE(embed(extra), 0);
    EXPECT_FALSE(std::filesystem::exists(output()));
  }
}

// An 8-bit PNG whose rows use the filter types 0 to 4 in turn.
std::string png_with_every_filter(const std::vector<std::uint8_t>& pixels, int side, int channels) {
  // Builds one PNG chunk: the big-endian data length, then the type and data, then a CRC-32 over
  // the type and data.
  const auto chunk = [](std::string kind, const std::string& data) {
    std::string out;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>(data.size() >> shift & 0xFF);
    const std::string body = kind + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
    out += body;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>(crc >> shift & 0xFF);
    return out;
  };
  const int stride = side * channels;
  std::string raw;
  for (int y = 0; y < side; ++y) {
    // Row y uses filter y mod 5, so a 32-row image uses each of None, Sub, Up, Average and Paeth
    // several times.
    const int filter = y % 5;
    raw += static_cast<char>(filter);
    for (int x = 0; x < stride; ++x) {
      // a, b and c are the unfiltered bytes to the left, above and above-left, zero past the image
      // edge, as the PNG filters define them.
      const int a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const int b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const int c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Paeth picks whichever of a, b and c is nearest to a + b - c, preferring a and then b on
      // ties.
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int predictor[5] = {0, a, b, (a + b) / 2, paeth};
      // The difference is taken mod 256, which matches a decoder that adds the predictor back mod
      // 256.
      raw += static_cast<char>((pixels[y * stride + x] - predictor[filter]) & 0xFF);
    }
  }
  std::string compressed(compressBound(raw.size()), '\0');
  uLongf size = compressed.size();
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  compressed.resize(size);
  std::string header;
  for (int shift : {24, 16, 8, 0}) header += static_cast<char>(side >> shift & 0xFF);
  // Duplicating the four width bytes gives the height, since the image is square. Then come bit
  // depth 8, colour type 6 for RGBA or 2 for RGB, and zero compression, filter and interlace
  // methods.
  header += header;
  header += std::string{8, static_cast<char>(channels == 4 ? 6 : 2), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", compressed) + chunk("IEND", "");
}

// The byte table of a generated icon source.
std::vector<std::uint8_t> generated_pixels(const std::filesystem::path& source) {
  const std::string text = read_text(source);
  std::vector<std::uint8_t> out;
  // Every "0x" after the first "= {" is read as one two-digit hex byte.
  for (std::size_t at = text.find("= {"); (at = text.find("0x", at)) != std::string::npos; at += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
  }
  return out;
}

TEST(EmbedIcon, DecodesEveryRowFilterAndAddsOpaqueAlphaToRgb) {
  TempDir dir;
  for (int channels : {4, 3}) {
    SCOPED_TRACE(channels);
    std::vector<std::uint8_t> pixels(32 * 32 * channels);
    std::uint32_t state = 12345;  // varied bytes so that every predictor matters
    // A fixed seed gives the same pixels on each run.
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
    write_bytes(dir.path() / "icon.png", png_with_every_filter(pixels, 32, channels));
    const auto out = dir.path() / "icon.cpp";
    ASSERT_EQ(run({VQ_EMBED_ICON, "--output", out.string(), (dir.path() / "icon.png").string()}), 0);

    std::vector<std::uint8_t> want;
    // The expected output is always RGBA: RGB pixels gain an alpha of 0xFF.
    for (std::size_t i = 0; i < pixels.size(); i += channels) {
      want.insert(want.end(), pixels.begin() + i, pixels.begin() + i + 3);
      want.push_back(channels == 4 ? pixels[i + 3] : 0xFF);
    }
    EXPECT_EQ(generated_pixels(out), want);
  }
}

TEST(EmbedIcon, RefusesAnIconOfAnotherSizeOrACorruptFile) {
  TempDir dir;
  const auto out = dir.path() / "icon.cpp";
  // A 16 by 16 image is refused for its size even though it is otherwise valid.
  write_bytes(dir.path() / "small.png",
              png_with_every_filter(std::vector<std::uint8_t>(16 * 16 * 4, 7), 16, 4));
  std::string corrupt = png_with_every_filter(std::vector<std::uint8_t>(32 * 32 * 4, 7), 32, 4);
  // The signature takes 8 bytes and the IHDR chunk 25, so the IDAT data starts at byte 41 and byte
  // 45 lies in the compressed stream.
  corrupt[45] ^= 1;  // inside the image data: its CRC no longer matches
  write_bytes(dir.path() / "corrupt.png", corrupt);
  for (const char* name : {"small.png", "corrupt.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(run({VQ_EMBED_ICON, "--output", out.string(), (dir.path() / name).string()}), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace vq::test
