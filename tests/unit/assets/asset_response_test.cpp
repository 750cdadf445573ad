// Serving logic over hand-made tables: decoding, fallback and policy text.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/asset_response.hpp"

namespace vq::platform {
namespace {

// Compresses at quality 5 into a buffer of the worst-case size, then shrinks it to the size the
// encoder wrote back through size. EXPECT_TRUE marks the test failed if encoding fails but still
// lets the helper return.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Each hash goes to the end of the first directive of its kind, matched by whole name and without
// regard to case. Repeated hashes stay, and a missing directive is appended. Stray spaces and
// empty directives between semicolons are dropped.
TEST(PolicyWithHashes, AppendsEachHashToTheDirectiveOfItsKind) {
  const CspHash script{CspHashKind::script, "'sha256-S'"};
  const CspHash style{CspHashKind::style, "'sha256-T'"};
  struct Case {
    std::string_view policy;
    std::vector<CspHash> hashes;
    std::string_view expected;
  };
  const Case cases[] = {
      {"default-src 'none'; script-src 'self'; style-src 'self'", {script, style},
       "default-src 'none'; script-src 'self' 'sha256-S'; style-src 'self' 'sha256-T'"},
      {"script-src 'self'", {}, "script-src 'self'"},
      {"script-src 'self'", {script, script}, "script-src 'self' 'sha256-S' 'sha256-S'"},
      // Directive names are case-insensitive; the name is not a prefix match.
      {"Script-Src 'self'; script-src-elem 'none'", {script},
       "Script-Src 'self' 'sha256-S'; script-src-elem 'none'"},
      // The first of two directives of a name is the one that counts.
      {"script-src a; script-src b", {script}, "script-src a 'sha256-S'; script-src b"},
      // A missing directive is added with the hashes alone.
      {"default-src 'none'", {style}, "default-src 'none'; style-src 'sha256-T'"},
      {"  img-src 'self' ;; script-src 'self';  ", {script},
       "img-src 'self'; script-src 'self' 'sha256-S'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    EXPECT_EQ(policy_with_hashes(c.policy, c.hashes), c.expected);
  }
}

// The type follows the extension; an unlisted one such as .json, or none at all as in "/html",
// gives application/octet-stream.
TEST(ContentType, FollowsTheExtension) {
  EXPECT_EQ(content_type_for("/a/b.html"), "text/html");
  EXPECT_EQ(content_type_for("/x.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/x.css"), "text/css");
  EXPECT_EQ(content_type_for("/x.webp"), "image/webp");
  EXPECT_EQ(content_type_for("/x.json"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/html"), "application/octet-stream");
}

// A table with a good page, a page with hashes of its own, a stream that
// decodes to a different length than recorded, and one that is not Brotli.
class HandMadeTables : public ::testing::Test {
 protected:
  const std::vector<std::uint8_t> page = brotli("<p>page</p>");
  const std::vector<std::uint8_t> other = brotli("<p>other</p>");
  const std::vector<std::uint8_t> script = brotli("run()");
  const std::vector<std::uint8_t> garbage = bytes("not a brotli stream at all");
  const CspHash global[1] = {{CspHashKind::script, "'sha256-G'"}};
  const CspHash own[1] = {{CspHashKind::style, "'sha256-O'"}};
  // /index.html lists no page hashes of its own, while /other.html lists own.
  const PageHashes pages[2] = {{"/index.html", {}}, {"/other.html", own}};

  // The recorded size of /index.html is the length of the argument, 11 by default, so a test can
  // make it disagree with its stream. The other sizes are fixed: 12 matches "<p>other</p>", 4 is
  // one short of "run()", and 3 goes with bytes that are not a Brotli stream.
  EmbeddedAssets assets(std::string_view index_size_text = "<p>page</p>") {
    documents_ = {{"/index.html", index_size_text.size(), page},
                  {"/other.html", 12, other},
                  {"/short.js", 4, script},
                  {"/broken.js", 3, garbage}};
    return {documents_, global, pages};
  }

 private:
  std::vector<EmbeddedDocument> documents_;
};

TEST_F(HandMadeTables, GetDecodesExactlyTheRecordedLength) {
  const EmbeddedAssets a = assets();
  EXPECT_EQ(a.get("/index.html"), bytes("<p>page</p>"));
  EXPECT_EQ(a.get("/other.html"), bytes("<p>other</p>"));
  EXPECT_FALSE(a.get("/short.js"));   // decodes to 5 bytes, 4 recorded
  EXPECT_FALSE(a.get("/broken.js"));  // not a stream
  EXPECT_FALSE(a.get("/nowhere"));
  // Here the size is recorded as 20 bytes while the stream decodes to 11, so the decoded text runs
  // out early and get fails.
  EXPECT_FALSE(assets("<p>page</p> and more").get("/index.html"));  // ends short
}

TEST_F(HandMadeTables, HashesAreTheGlobalOnesThenThePagesOwn) {
  const EmbeddedAssets a = assets();
  EXPECT_EQ(a.csp_hashes("/index.html"), (std::vector<CspHash>{global[0]}));
  EXPECT_EQ(a.csp_hashes("/other.html"), (std::vector<CspHash>{global[0], own[0]}));
  // A path with no PageHashes entry still gets the global hashes.
  EXPECT_EQ(a.csp_hashes("/short.js"), (std::vector<CspHash>{global[0]}));

  // The global script hash and the page's own style hash each reach their own directive.
  const auto response = serve_embedded_asset(a, "/other.html", "script-src 'self'; style-src 'self'");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->content_security_policy,
            "script-src 'self' 'sha256-G'; style-src 'self' 'sha256-O'");
}

TEST_F(HandMadeTables, UndecodableDocumentFallsBackAndBrokenFallbackServesNothing) {
  // The broken document is replaced by /index.html, and path reports the page actually served.
  const auto fallback = serve_embedded_asset(assets(), "/broken.js", "script-src 'self'");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->path, "/index.html");
  EXPECT_EQ(fallback->body, bytes("<p>page</p>"));

  // With "wrong length", the index is recorded as 12 bytes against 11 decoded, so neither the
  // unknown path nor its fallback can be served. Empty tables have no index at all.
  EXPECT_FALSE(serve_embedded_asset(assets("wrong length"), "/nowhere", "script-src 'self'"));
  EXPECT_FALSE(serve_embedded_asset(EmbeddedAssets{}, "/index.html", "script-src 'self'"));
}

}  // namespace
}  // namespace vq::platform
