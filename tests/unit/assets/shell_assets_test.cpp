// The compiled-in recovery documents as the scheme handler serves them.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/assets/asset_response.hpp"
#include "config/shell_assets.hpp"
#include "test_files.hpp"

namespace vq::platform {
namespace {

using config::recovery_script_hash;
using config::shell_assets;

// Same text as the configuration's built-in page policy (see Configuration.BuiltInPagePolicy), so
// these tests serve under the policy the app is configured with.
constexpr std::string_view built_in_policy =
    "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; "
    "connect-src ipc: http://ipc.localhost; base-uri 'none'; form-action 'none'; "
    "frame-src 'none'";

// Splits a policy at each "; " into its directives, keeping their order; a semicolon without a
// following space is not a split point. For "a; b", the first find gives 1, so "a" is taken and
// three characters are dropped; the second find fails, so "b" is taken whole and the view empties.
std::vector<std::string> directives(std::string_view policy) {
  std::vector<std::string> out;
  while (!policy.empty()) {
    const std::size_t end = std::min(policy.find("; "), policy.size());
    out.emplace_back(policy.substr(0, end));
    policy.remove_prefix(std::min(end + 2, policy.size()));
  }
  return out;
}

TEST(ShellAssets, ServesEachDocumentAsWrittenWithItsType) {
  struct Case {
    std::string_view path, file, type;
  };
  for (const Case& c : {Case{"/logo.webp", "logo.webp", "image/webp"},
                        Case{"/recovery.js", "recovery.js", "text/javascript"},
                        Case{"/index.html", "index.html", "text/html"},
                        Case{"/recovery.css", "recovery.css", "text/css"}}) {
    SCOPED_TRACE(c.path);
    const auto response = serve_embedded_asset(shell_assets(), c.path, built_in_policy);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->path, c.path);
    EXPECT_EQ(response->content_type, c.type);
    // The served bytes must equal the committed file byte for byte, read from the shell directory
    // the build defines.
    EXPECT_EQ(response->body, test::read_bytes(std::filesystem::path(VQ_SHELL_DIR) / c.file));
    // Only the HTML document carries a policy; the others live under it.
    EXPECT_EQ(response->content_security_policy.has_value(), c.path == "/index.html");
  }
  // Exactly four documents, so the cases above cover the whole table.
  EXPECT_EQ(shell_assets().documents().size(), 4u);
}

TEST(ShellAssets, ScriptHashIsTheDigestOfTheServedScript) {
  const auto script = shell_assets().get("/recovery.js");
  ASSERT_TRUE(script);
  // The constant must be the CSP hash source of the embedded script bytes, so any edit to
  // recovery.js changes the expected constant.
  EXPECT_EQ(recovery_script_hash, test::sha256_source(test::as_text(*script)));
  // 53 characters: eight for "'sha256-", 44 for the Base64 of a 32-byte digest, one for the
  // closing quote.
  EXPECT_EQ(recovery_script_hash.size(), 53u);

  const std::vector<CspHash> expected{{CspHashKind::script, recovery_script_hash}};
  // The recovery document lists exactly one hash, of kind script.
  EXPECT_EQ(shell_assets().csp_hashes("/index.html"), expected);
}

TEST(ShellAssets, RecoveryDocumentPolicyAddsTheHashToScriptSrcOnly) {
  const auto response = serve_embedded_asset(shell_assets(), "/index.html", built_in_policy);
  ASSERT_TRUE(response && response->content_security_policy);

  // Builds the expected policy directive by directive: only script-src gains the hash, and every
  // other directive and the order stay as built in.
  std::vector<std::string> want = directives(built_in_policy);
  for (std::string& directive : want) {
    if (directive == "script-src 'self'") directive += " " + std::string(recovery_script_hash);
  }
  EXPECT_EQ(directives(*response->content_security_policy), want);
}

// Lookup is exact: case, a trailing slash, a missing leading slash, an extra prefix or a query
// string all miss the table, and each miss is served as the recovery document with its policy.
TEST(ShellAssets, PathsOutsideTheTableServeTheRecoveryDocument) {
  const auto recovery = serve_embedded_asset(shell_assets(), "/index.html", built_in_policy);
  ASSERT_TRUE(recovery);
  for (std::string_view path : {"/", "", "/missing.js", "/INDEX.HTML", "/index.html/",
                                "index.html", "/shell/index.html", "/recovery.js?x=1"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(shell_assets().get(path));
    const auto response = serve_embedded_asset(shell_assets(), path, built_in_policy);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->path, "/index.html");
    EXPECT_EQ(response->content_type, "text/html");
    EXPECT_EQ(response->body, recovery->body);
    EXPECT_EQ(response->content_security_policy, recovery->content_security_policy);
  }
}

TEST(ShellAssets, ProviderIsACheapCopyOfTheSameTables) {
  // Trivially copyable, so a copy carries no owned table data; the copy must compare equal, and a
  // default-constructed provider must compare unequal to the real one.
  static_assert(std::is_trivially_copyable_v<EmbeddedAssets>);
  const EmbeddedAssets copy = shell_assets();
  EXPECT_EQ(copy, shell_assets());
  EXPECT_NE(copy, EmbeddedAssets{});
}

}  // namespace
}  // namespace vq::platform
