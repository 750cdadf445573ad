#include "navigation/address_checks.hpp"

#include <gtest/gtest.h>

#include "config/shell_assets.hpp"
#include "fake_platform.hpp"

namespace {

using vq::navigation::is_local_recovery_url;
using vq::navigation::same_origin_without_credentials;
using vq::test::parsed;

TEST(SameOriginWithoutCredentials, Table) {
  struct Case {
    const char* candidate;
    const char* reference;
    bool expected;
  };
  const Case cases[] = {
      // Domains compare after lower-casing; path, query and fragment play no part.
      {"https://PLAY.Example.COM/a/b?c=d#e", "https://play.example.com/", true},
      {"https://play.example.com/", "https://play.example.com/x?y#z", true},
      {"https://b\xC3\xBC" "cher.de/", "https://xn--bcher-kva.de/", true},
      {"https://play.example.com./", "https://play.example.com/", false},
      {"https://example.com/", "https://play.example.com/", false},
      // Ports: the default counts as written.
      {"https://play.example.com:443/", "https://play.example.com/", true},
      {"https://play.example.com/", "https://play.example.com:443/", true},
      {"https://play.example.com:8443/", "https://play.example.com/", false},
      {"http://play.example.com:443/", "https://play.example.com/", false},
      // Schemes.
      {"http://play.example.com/", "https://play.example.com/", false},
      {"wss://play.example.com/", "https://play.example.com/", false},
      // Credentials: the candidate's count, the reference's do not.
      {"https://user@play.example.com/", "https://play.example.com/", false},
      {"https://:secret@play.example.com/", "https://play.example.com/", false},
      {"https://user:secret@play.example.com/", "https://play.example.com/", false},
      {"https://:@play.example.com/", "https://play.example.com/", true},
      {"https://play.example.com/", "https://user:secret@play.example.com/", true},
      // Opaque origins match nothing, not even the same address.
      {"data:text/html,hi", "data:text/html,hi", false},
      {"file:///tmp/game.html", "file:///tmp/game.html", false},
      {"vornel://localhost/index.html", "vornel://localhost/index.html", false},
      {"https://play.example.com/", "data:text/html,hi", false},
      {"about:blank", "https://play.example.com/", false},
      // Blob URLs take the origin of the URL in their path.
      {"blob:https://play.example.com/3f2a", "https://play.example.com/", true},
      {"blob:http://play.example.com/3f2a", "https://play.example.com/", false},
      {"blob:data:text/html,hi", "https://play.example.com/", false},
      {"blob:3f2a", "https://play.example.com/", false},
      // IP addresses: by value, and never equal to a domain.
      {"https://127.0.0.1/", "https://localhost/", false},
      {"https://0x7f.1/", "https://127.0.0.1/", true},
      {"https://[::1]/", "https://[0:0:0:0:0:0:0:1]/", true},
      {"https://[::1]/", "https://[::2]/", false},
      {"https://[::7f00:1]/", "https://127.0.0.1/", false},
      {"https://[::ffff:127.0.0.1]/", "https://[::ffff:7f00:1]/", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_origin_without_credentials(parsed(c.candidate), parsed(c.reference)), c.expected)
        << c.candidate << " vs " << c.reference;
  }
}

TEST(IsLocalRecoveryUrl, Table) {
  struct Case {
    const char* url;
    bool expected;
  };
  const Case cases[] = {
      // The custom-scheme form, with any port or none.
      {"vornel://localhost/index.html", true},
      {"vornel://localhost:1234/index.html", true},
      {"VORNEL://localhost/index.html", true},
      {"vornel://LOCALHOST/index.html", false},
      {"vornel:///index.html", false},
      {"vornel:/index.html", false},
      // The HTTP form, without a port (80 is dropped by the parser).
      {"http://vornel.localhost/index.html", true},
      {"http://vornel.localhost:80/index.html", true},
      {"http://VORNEL.LocalHost/index.html", true},
      {"http://vornel.localhost:8080/index.html", false},
      {"http://vornel.localhost./index.html", false},
      {"https://vornel.localhost/index.html", false},
      {"https://localhost/index.html", false},
      {"http://localhost/index.html", false},
      // An empty query or fragment is still present.
      {"vornel://localhost/index.html?", false},
      {"vornel://localhost/index.html#", false},
      {"vornel://localhost/index.html?retry=1", false},
      {"http://vornel.localhost/index.html?", false},
      {"http://vornel.localhost/index.html#", false},
      // The path, byte for byte after parsing.
      {"vornel://localhost/", false},
      {"vornel://localhost/recovery.js", false},
      {"vornel://localhost/index.html/", false},
      {"vornel://localhost/Index.html", false},
      {"vornel://localhost/index%2Ehtml", false},
      {"vornel://localhost/x/../index.html", true},
      // Credentials on either form.
      {"vornel://user@localhost/index.html", false},
      {"vornel://:secret@localhost/index.html", false},
      {"http://user@vornel.localhost/index.html", false},
      {"http://:secret@vornel.localhost/index.html", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_local_recovery_url(parsed(c.url)), c.expected) << c.url;
  }
}

TEST(IsLocalRecoveryUrl, TheRecoveryScreenAddressPasses) {
  EXPECT_TRUE(is_local_recovery_url(parsed(vq::config::recovery_screen_url)));
}

}  // namespace
