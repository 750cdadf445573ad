/*
 * Checks the permission identifier rules. Only ASCII letters, digits and hyphens are allowed, with
 * no hyphen at either end of a part. There is at most one "prefix:" part, and neither part may be
 * empty. parse must accept exactly what is_valid_permission_identifier accepts.
 */
#include "platform/ipc/permission_id.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using vq::platform::is_valid_permission_identifier;
using vq::platform::PermissionId;

// A 116-letter identifier is accepted and a 117-letter one refused, so the length limit falls
// between them.
TEST(PermissionId, Validity) {
  const struct {
    std::string identifier;
    bool valid;
  } cases[] = {
      {"allow-open-discord", true},
      {"core:allow-close", true},
      {"a", true},
      {"9lives", true},
      {"Allow-X", true},
      {std::string(116, 'a'), true},
      {std::string(117, 'a'), false},
      {"", false},
      {"-allow", false},
      {"allow-", false},
      {"core:allow-", false},
      {"core-:allow", false},
      {"core:-allow", false},
      {":allow", false},
      {"core:", false},
      {"a:b:c", false},
      {"allow_x", false},
      {"allow x", false},
      {"allow.x", false},
      {"caf\u00e9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_permission_identifier(c.identifier), c.valid) << '"' << c.identifier << '"';
    EXPECT_EQ(PermissionId::parse(c.identifier).has_value(), c.valid) << '"' << c.identifier << '"';
  }
}

// Without a colon the prefix is empty and the whole text is the name; with a colon, the text
// splits there into prefix and name.
TEST(PermissionId, PrefixSeparatesTheManifest) {
  const auto own = PermissionId::parse("allow-retry-connection");
  const auto prefixed = PermissionId::parse("opener:allow-open-url");
  ASSERT_TRUE(own && prefixed);
  EXPECT_EQ(own->prefix(), "");
  EXPECT_EQ(own->name(), "allow-retry-connection");
  EXPECT_EQ(prefixed->prefix(), "opener");
  EXPECT_EQ(prefixed->name(), "allow-open-url");
}

}  // namespace
