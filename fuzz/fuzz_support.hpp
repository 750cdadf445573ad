#pragma once
// Shared by the Discord return fuzz targets.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "url/url.hpp"

namespace vq::fuzz {

// A broken invariant: report it and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline const url::Url& game_root() {
  static const url::Url root = *url::parse("https://play.vornelquisk.com/");
  return root;
}

}  // namespace vq::fuzz
