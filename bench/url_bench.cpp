// Parses every input of urltestdata.json (against its base, when it has one)
// 1,000 times over and prints the rate in URLs per second.
//
//   vq_url_bench [urltestdata-format file]

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

// Loads a urltestdata-format JSON file and keeps each object entry's input together with its
// already parsed base. It then times 1000 rounds of parsing every kept input. Entries that are not
// objects are skipped, and so are entries whose base fails to parse, so base parsing never falls
// inside the timed loop. Successful parses and the lengths of their href serialisations are
// counted and printed with the rate of inputs times rounds per second.
struct Case {
  std::string input;
  std::optional<vq::url::Url> base;
};

}  // namespace

int main(int argc, char** argv) {
  // VQ_TESTDATA_DIR joins the file name by string-literal concatenation. A file that cannot be
  // opened ends the run with status 2.
  const std::string path = argc > 1 ? argv[1] : VQ_TESTDATA_DIR "/urltestdata.json";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 2;
  }
  const nlohmann::json data = nlohmann::json::parse(file);

  std::vector<Case> cases;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    Case c{entry.at("input").get<std::string>(), std::nullopt};
    if (entry.contains("base") && entry.at("base").is_string()) {
      auto base = vq::url::parse(entry.at("base").get<std::string>());
      if (!base) continue;  // the entry expects failure because of its base
      c.base = std::move(*base);
    }
    cases.push_back(std::move(c));
  }

  constexpr int rounds = 1000;
  std::size_t parsed = 0;
  std::size_t href_bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const Case& c : cases) {
      const auto url = vq::url::parse(c.input, c.base ? &*c.base : nullptr);
      if (url) {
        ++parsed;
        href_bytes += url->href().size();
      }
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // The total counts every parse attempt, failed ones included, so the printed rate covers both
  // outcomes.
  const double total = static_cast<double>(cases.size()) * rounds;
  std::printf("%zu inputs x %d rounds = %.0f parses (%zu succeeded, %zu href bytes) in %.3f s\n", cases.size(),
              rounds, total, parsed, href_bytes, elapsed.count());
  std::printf("%.0f URLs per second\n", total / elapsed.count());
  return 0;
}
