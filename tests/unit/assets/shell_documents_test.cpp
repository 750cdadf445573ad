// The recovery screen's documents and the icon files, read as committed.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "config/window_icon.hpp"
#include "platform/ipc/bridge_script.hpp"
#include "test_files.hpp"
#include "vq/build_settings.hpp"

namespace vq::test {
namespace {

// Both directories come from definitions the build supplies, so these tests read the files on disk
// rather than the embedded tables.
const std::filesystem::path shell_dir = VQ_SHELL_DIR;
const std::filesystem::path icons_dir = VQ_ICONS_DIR;

// One token of a light HTML reading: a start tag with its attributes, an
// end tag ("/name") or a run of text between tags (name empty).
struct Token {
  // Lower-cased tag name, "/name" for an end tag, empty for a text run.
  std::string name;
  // Attribute name to value; a bare attribute such as defer maps to an empty string, and a
  // repeated key keeps its last value.
  std::map<std::string, std::string> attributes;
  std::string text;
};

// Reads text runs and tags in document order. Text made only of spaces and newlines is dropped,
// but tabs count as content. A tag runs from '<' to the next '>', and an unterminated tag ends the
// reading. The name is read up to the first space and lower-cased, so "<!DOCTYPE html>" gives the
// name "!doctype" with a bare attribute html.
std::vector<Token> tokenize(const std::string& html) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < html.size()) {
    if (html[pos] != '<') {
      const std::size_t end = std::min(html.find('<', pos), html.size());
      std::string text = html.substr(pos, end - pos);
      if (text.find_first_not_of(" \n") != std::string::npos) tokens.push_back({"", {}, text});
      pos = end;
      continue;
    }
    const std::size_t end = html.find('>', pos);
    if (end == std::string::npos) break;
    const std::string tag = html.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    Token token;
    std::size_t i = 0;
    while (i < tag.size() && tag[i] != ' ') token.name += static_cast<char>(std::tolower(tag[i++]));
    // Each attribute is a key, optionally followed by a value that must sit in double quotes right
    // after '='.
    while (i < tag.size()) {
      while (i < tag.size() && tag[i] == ' ') ++i;
      std::string key, value;
      while (i < tag.size() && tag[i] != '=' && tag[i] != ' ') key += tag[i++];
      if (i < tag.size() && tag[i] == '=') {
        // Searches from just past the opening quote. For the tag text a href="x", the key ends at
        // '=' (index 6), the closing quote is at 9, the value is the one character at 8, and
        // reading resumes at 10.
        const std::size_t close = tag.find('"', i + 2);
        value = tag.substr(i + 2, close - i - 2);
        i = close + 1;
      }
      if (!key.empty()) token.attributes[key] = value;
    }
    tokens.push_back(token);
  }
  return tokens;
}

using Attributes = std::map<std::string, std::string>;

// The documents are plain files: they carry the product name and the page
// interface's global as text, which must match the homes of both.
const std::string product(build::product_name);

// Every start tag and text of the document is compared in order with this list, so any added
// element, attribute or text, inline script included, fails here.
TEST(RecoveryDocument, HeadAndBodyInOrder) {
  const std::vector<Token> tokens = tokenize(read_text(shell_dir / "index.html"));
  // The expected run of start tags and texts; end tags are skipped.
  const std::vector<Token> expected = {
      {"!doctype", {{"html", ""}}, ""},
      {"html", {{"lang", "en"}}, ""},
      {"head", {}, ""},
      {"meta", {{"charset", "utf-8"}}, ""},
      {"meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}}, ""},
      {"meta", {{"name", "color-scheme"}, {"content", "dark"}}, ""},
      {"title", {}, ""},
      {"", {}, product},
      {"link", {{"rel", "stylesheet"}, {"href", "recovery.css"}}, ""},
      {"script", {{"src", "recovery.js"}, {"defer", ""}}, ""},
      {"body", {}, ""},
      {"main", {}, ""},
      {"img", {{"src", "logo.webp"}, {"width", "360"}, {"height", "224"}, {"alt", product}}, ""},
      {"h1", {}, ""},
      {"", {}, "The other side is out of reach."},
      {"p", {}, ""},
      {"", {}, "We couldn\u2019t connect to the game. Check your connection, or give the spirits a "
               "moment to return."},
      {"button", {{"type", "button"}, {"id", "retry"}}, ""},
      {"", {}, "Retry Connection"},
      {"p", {{"id", "status"}, {"role", "status"}, {"aria-live", "polite"}}, ""},
      {"", {}, "Reconnecting automatically\u2026"},
      {"small", {}, ""},
      {"", {}, product + " needs a live connection to save your adventures."},
  };
  // Any inline script content would show up as a text token here.
  std::vector<Token> seen;
  for (const Token& t : tokens) {
    // End tags are dropped; their names begin with "/".
    if (!t.name.starts_with("/")) seen.push_back(t);
  }
  // The sizes are asserted first so the loop below cannot index past either vector.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].name, expected[i].name);
    EXPECT_EQ(seen[i].attributes, expected[i].attributes);
    EXPECT_EQ(seen[i].text, expected[i].text);
  }
}

// The document must load under built_in_policy with nothing blocked: no inline styles or handlers,
// and every attribute value a plain relative name.
TEST(RecoveryDocument, NothingThatTheStrictPolicyWouldBlock) {
  const std::string html = read_text(shell_dir / "index.html");
  for (const Token& t : tokenize(html)) {
    SCOPED_TRACE(t.name);
    EXPECT_FALSE(t.attributes.contains("style"));
    for (const auto& [key, value] : t.attributes) {
      EXPECT_FALSE(key.starts_with("on")) << key;  // no inline handlers
      // A colon anywhere in a value is refused, so no URL with a scheme passes.
      EXPECT_EQ(value.find(':'), std::string::npos) << value;  // no scheme, no other origin
      // A leading slash is refused too, keeping each reference relative to the document.
      EXPECT_FALSE(value.starts_with("/")) << value;
    }
    // Inline style blocks, plus elements whose use the policy's 'none' directives would block.
    for (std::string_view banned : {"style", "form", "iframe", "frame", "object", "embed", "base"}) {
      EXPECT_NE(t.name, banned);
    }
  }
  // Straight apostrophes and three-dot ellipses have no place in the texts.
  EXPECT_EQ(html.find("..."), std::string::npos);
  // Both searches run over the whole file, markup included; the texts use U+2019 and U+2026
  // instead.
  EXPECT_EQ(html.find("couldn't"), std::string::npos);
}

// Checked by substring search: the messages, the single command call, both element ids, the 3000
// delay and text-only output must all appear.
TEST(RecoveryScript, TextsCommandAndPlainTextOnly) {
  const std::string js = read_text(shell_dir / "recovery.js");
  // Built from the page interface global in the C++ code, so renaming that global requires the
  // same edit in recovery.js.
  const std::string retry_call =
      "window." + std::string(platform::page_interface_global) + ".invoke('retry_connection')";
  const std::string_view needles[] = {
      "'Reconnecting automatically\u2026'", "'Trying to reach Brackwold\u2026'",
      "'Still unavailable. We\u2019ll keep trying automatically.'",
      retry_call, "getElementById('retry')", "getElementById('status')", "3000", ".textContent = "};
  for (std::string_view needle : needles) {
    EXPECT_NE(js.find(needle), std::string::npos) << needle;
  }
  // Markup-parsing APIs, code from strings, repeating timers and straight typography are all
  // refused.
  for (std::string_view banned :
       {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "setInterval", "...",
        "We'll", "eval("}) {
    EXPECT_EQ(js.find(banned), std::string::npos) << banned;
  }
}

// "selector" -> "property: value; ..." in the sheet's order, spaces squeezed.
std::map<std::string, std::vector<std::string>> css_rules(const std::string& css) {
  // Splits the sheet at braces: the selector is the text since the previous '}', and the body is
  // split at ';'. Rules with the same selector append to one list, and text after the last '}' is
  // ignored.
  std::map<std::string, std::vector<std::string>> rules;
  std::size_t pos = 0;
  // Newlines become spaces, runs of spaces collapse, and leading and trailing spaces go; "\n
  // color:  #eee8d9\n" becomes "color: #eee8d9". Tabs are left as they are.
  const auto squeeze = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (c == '\n') c = ' ';
      if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
      out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  while (true) {
    const std::size_t open = css.find('{', pos);
    if (open == std::string::npos) break;
    const std::size_t close = css.find('}', open);
    const std::string selector = squeeze(css.substr(pos, open - pos));
    std::string body = css.substr(open + 1, close - open - 1);
    auto& declarations = rules[selector];
    std::size_t start = 0;
    while (start < body.size()) {
      const std::size_t end = std::min(body.find(';', start), body.size());
      std::string declaration = squeeze(body.substr(start, end - start));
      // Empty pieces, such as the one after a final ';', are dropped.
      if (!declaration.empty()) declarations.push_back(declaration);
      start = end + 1;
    }
    pos = close + 1;
  }
  return rules;
}

TEST(RecoveryStyleSheet, EveryRule) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {":root",
       {"font-family: system-ui, sans-serif", "color: #eee8d9", "background: #171e27",
        "color-scheme: dark"}},
      {"*", {"box-sizing: border-box"}},
      {"body",
       {"min-height: 100vh", "margin: 0", "display: grid", "place-items: center",
        "background: radial-gradient(ellipse at 50% 35%, #273e43 0%, #171e27 70%)"}},
      {"main", {"width: min(560px, 90vw)", "padding: 36px 24px", "text-align: center"}},
      {"img", {"max-width: 100%", "height: auto", "object-fit: contain"}},
      {"h1", {"font-size: 1.6rem", "line-height: 1.25"}},
      {"p", {"line-height: 1.6", "color: #becbc7"}},
      {"button",
       {"font: inherit", "font-weight: 700", "padding: 14px 26px", "border: 2px solid #c7a358",
        "border-radius: 12px", "background: #e1bb69", "color: #202830", "cursor: pointer"}},
      {"button:hover", {"background: #f0cd83"}},
      {"button:focus-visible", {"outline: 3px solid #a2e7cb", "outline-offset: 5px"}},
      {"button:disabled", {"opacity: .65", "cursor: wait"}},
      {"small", {"display: block", "margin-top: 30px", "color: #97aaa5"}},
  };
  // Map equality: exactly these selectors, each with these declarations in this order; the order
  // of the rules in the sheet is not checked.
  EXPECT_EQ(css_rules(read_text(shell_dir / "recovery.css")), expected);
}

// Little-endian 24-bit read; bytes DF 01 00 give 0x0001DF, which is 479.
std::uint32_t le24(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
         static_cast<std::uint8_t>(s[at + 2]) << 16;
}
std::uint32_t le32(const std::string& s, std::size_t at) {
  return le24(s, at) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

TEST(Logo, ExtendedWebPWithLosslessUnfilteredAlphaAndLossyImage) {
  const std::string webp = read_text(shell_dir / "logo.webp");
  ASSERT_GE(webp.size(), 12u);
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  // The RIFF size field counts everything after the first eight bytes.
  EXPECT_EQ(le32(webp, 4), webp.size() - 8);
  EXPECT_EQ(webp.substr(8, 4), "WEBP");

  std::vector<std::pair<std::string, std::string>> chunks;
  // Each chunk is a four-character tag, a little-endian size and a payload padded to an even
  // length; a size of 13 advances 8 + 13 + 1 = 22 bytes.
  for (std::size_t pos = 12; pos + 8 <= webp.size();) {
    const std::uint32_t size = le32(webp, pos + 4);
    // A chunk that claims more bytes than remain stops the test before its payload is read short.
    ASSERT_LE(pos + 8 + size, webp.size());
    chunks.emplace_back(webp.substr(pos, 4), webp.substr(pos + 8, size));
    pos += 8 + size + (size & 1);
  }
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].first, "VP8X");
  EXPECT_EQ(chunks[1].first, "ALPH");
  EXPECT_EQ(chunks[2].first, "VP8 ");

  const std::string& vp8x = chunks[0].second;
  ASSERT_EQ(vp8x.size(), 10u);
  EXPECT_EQ(static_cast<std::uint8_t>(vp8x[0]), 0x10);  // alpha, and no other feature
  // VP8X stores the canvas width and height minus one, so a stored 479 means 480; both must match
  // the VP8 frame checked below.
  EXPECT_EQ(le24(vp8x, 4) + 1, 480u);
  EXPECT_EQ(le24(vp8x, 7) + 1, 299u);
  // Header byte: no pre-processing, no filtering, lossless compression.
  EXPECT_EQ(static_cast<std::uint8_t>(chunks[1].second.at(0)), 0x01);

  // Lossy key frame: frame tag bit 0 clear, start code, 14-bit dimensions.
  const std::string& vp8 = chunks[2].second;
  ASSERT_GE(vp8.size(), 10u);
  EXPECT_EQ(vp8[0] & 1, 0);
  EXPECT_EQ(vp8.substr(3, 3), "\x9d\x01\x2a");
  // The mask keeps the low 14 bits, dropping the two scale bits above them and the extra byte that
  // le24 reads.
  EXPECT_EQ((le24(vp8, 6) & 0x3FFF), 480u);
  EXPECT_EQ((le24(vp8, 8) & 0x3FFF), 299u);
}

std::uint32_t be32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24 |
         static_cast<std::uint8_t>(s[at + 1]) << 16 | static_cast<std::uint8_t>(s[at + 2]) << 8 |
         static_cast<std::uint8_t>(s[at + 3]);
}

// Side of a PNG image with 8-bit RGBA pixels; 0 for anything else.
std::uint32_t rgba_png_side(std::string_view png) {
  // 33 bytes is the least that holds the signature, the IHDR length and type, its 13 data bytes
  // and its CRC.
  if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR")
    return 0;
  // Byte 24 is the bit depth and byte 25 the colour type; the width at 16 and the height at 20
  // must be equal, so only square images report a side.
  if (png[24] != 8 || png[25] != 6 || be32(png, 16) != be32(png, 20)) return 0;
  return be32(png, 16);
}

TEST(Icons, FilesHoldTheirSizes) {
  EXPECT_EQ(rgba_png_side(read_text(icons_dir / "32x32.png")), 32u);
  EXPECT_EQ(rgba_png_side(read_text(icons_dir / "128x128.png")), 128u);
  EXPECT_EQ(rgba_png_side(read_text(icons_dir / "128x128@2x.png")), 256u);

  const std::string ico = read_text(icons_dir / "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  // Only the low byte of the 16-bit image count is read.
  const std::size_t count = static_cast<std::uint8_t>(ico[4]);
  // A reserved zero, then type 1, both as little-endian 16-bit fields.
  EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    // Directory entries are 16 bytes each from offset 6, so entry 2 starts at 38.
    const std::size_t entry = 6 + 16 * i;
    ASSERT_LE(entry + 16, ico.size());
    const std::uint32_t side = static_cast<std::uint8_t>(ico[entry]);
    const std::uint32_t size = le32(ico, entry + 8), offset = le32(ico, entry + 12);
    // The sum is taken in size_t, so a large offset plus size cannot wrap in 32 bits before the
    // bound check.
    ASSERT_LE(std::size_t{offset} + size, ico.size());
    // A width byte of 0 stands for 256 in this format, so such an entry must hold a 256-pixel PNG.
    EXPECT_EQ(rgba_png_side(std::string_view(ico).substr(offset, size)), side == 0 ? 256 : side);
  }

  const std::string icns = read_text(icons_dir / "icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  // The big-endian length in the header must equal the whole file.
  EXPECT_EQ(be32(icns, 4), icns.size());
  const std::map<std::string, std::uint32_t> sides = {
      {"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic13", 256}};
  std::size_t seen = 0;
  for (std::size_t pos = 8; pos + 8 <= icns.size(); ++seen) {
    const std::string type = icns.substr(pos, 4);
    // Each element's length includes its own eight-byte header, hence the payload of length - 8;
    // the minimum of 8 also keeps pos moving forward.
    const std::uint32_t length = be32(icns, pos + 4);
    ASSERT_GE(length, 8u);
    ASSERT_LE(pos + length, icns.size());
    ASSERT_TRUE(sides.contains(type)) << type;
    EXPECT_EQ(rgba_png_side(std::string_view(icns).substr(pos + 8, length - 8)), sides.at(type));
    pos += length;
  }
  // The element count must equal the five listed types.
  EXPECT_EQ(seen, sides.size());
}

TEST(Icons, WindowIconIsTheEmblemOnATransparentGround) {
  const auto pixels = config::default_window_icon_rgba();
  // Alpha is the fourth byte of each pixel in 32-pixel rows; (16, 16) reads index (16 * 32 + 16) *
  // 4 + 3 = 2115.
  const auto alpha = [&](int x, int y) { return pixels[(y * 32 + x) * 4 + 3]; };
  for (int corner : {0, 31}) {
    EXPECT_EQ(alpha(corner, 0), 0);
    EXPECT_EQ(alpha(corner, 31), 0);
  }
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(16, 1), 255);  // the rim
}

}  // namespace
}  // namespace vq::test
