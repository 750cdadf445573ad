#pragma once
// PLACEHOLDER written by the lead so the configuration compiles; the access
// engineer replaces this file with the real permission manifests, capability
// records, resolved access table and access decision.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vq::platform {

struct AccessGrant {
  std::string identifier;
  std::string description;
  friend bool operator==(const AccessGrant&, const AccessGrant&) = default;
};

struct AccessTables {
  friend bool operator==(const AccessTables&, const AccessTables&) = default;
};

}  // namespace vq::platform
