// Build-time generator: compiles the recovery screen's documents into a C++
// source. Each document becomes one Brotli stream keyed by its path; the
// script's CSP hash source is computed from its bytes, so no hash is ever
// typed in by hand.
//
//   vq_embed_shell --output FILE --script PATH --page PATH  PATH=FILE...
//
// PATH is the served path ("/recovery.js"), FILE the document on disk.
// --script names the document whose hash goes into the global script list;
// --page names an HTML document recorded in the per-page list (no hashes).

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generated_source.hpp"

namespace {

using vq::tools::byte_table;
using vq::tools::is_plain_literal;

struct Document {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> brotli;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "vq_embed_shell: %s\n", message.c_str());
  return 1;
}

std::optional<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (out.empty() || !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                                            BROTLI_MODE_GENERIC, bytes.size(), bytes.data(),
                                            &size, out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  // The stream is checked here once so that serving can trust it.
  std::vector<std::uint8_t> back(bytes.size());
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(out.size(), out.data(), &back_size, back.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != bytes.size() || back != bytes) {
    return std::nullopt;
  }
  return out;
}

// 'sha256-' + standard Base64 (padded) of the SHA-256 digest + "'".
std::optional<std::string> sha256_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr) ||
      digest_size != 32) {
    return std::nullopt;
  }
  unsigned char base64[45];  // 44 characters and the terminator
  if (EVP_EncodeBlock(base64, digest, 32) != 44) return std::nullopt;
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), 44) + "'";
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, script, page;
  std::vector<Document> documents;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--output" || arg == "--script" || arg == "--page") && i + 1 < argc) {
      (arg == "--output" ? output : arg == "--script" ? script : page) = argv[++i];
      continue;
    }
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || arg.empty() || arg[0] != '/') {
      return fail("expected PATH=FILE with PATH starting with '/', got: " + arg);
    }
    Document document{arg.substr(0, eq), {}, {}};
    if (!is_plain_literal(document.path)) return fail("unsupported path: " + document.path);
    const std::string file = arg.substr(eq + 1);
    auto bytes = vq::tools::read_file(file);
    if (!bytes) return fail("cannot read " + file);
    document.bytes = std::move(*bytes);
    documents.push_back(std::move(document));
  }
  if (output.empty() || script.empty() || page.empty() || documents.empty()) {
    return fail("usage: --output FILE --script PATH --page PATH PATH=FILE...");
  }

  std::map<std::string, const Document*> by_path;
  for (const Document& document : documents) {
    if (!by_path.emplace(document.path, &document).second) {
      return fail("document listed twice: " + document.path);
    }
  }
  if (!by_path.contains(script)) return fail("--script names no document: " + script);
  if (!by_path.contains(page)) return fail("--page names no document: " + page);

  for (Document& document : documents) {
    auto stream = compress(document.bytes);
    if (!stream) return fail("Brotli compression failed for " + document.path);
    document.brotli = std::move(*stream);
  }
  const auto hash = sha256_source(by_path[script]->bytes);
  if (!hash) return fail("SHA-256 failed");

  std::string out =
      "// Generated at build time by tools/embed_shell.cpp from shell/. Do not edit.\n"
      "#include <cstdint>\n\n"
      "#include \"config/shell_assets.hpp\"\n\n"
      "namespace vq::config {\nnamespace {\n\n";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    out += "// " + documents[i].path + "\n";
    out += "constexpr std::uint8_t document_" + std::to_string(i) + "[] = " +
           byte_table(documents[i].brotli) + ";\n\n";
  }
  out += "constexpr platform::EmbeddedDocument documents[] = {\n";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    out += "    {\"" + documents[i].path + "\", " + std::to_string(documents[i].bytes.size()) +
           ", document_" + std::to_string(i) + "},\n";
  }
  out += "};\n\n";
  out += "constexpr platform::CspHash global_hashes[] = {\n    {platform::CspHashKind::script, \"" + *hash +
         "\"},\n};\n\n";
  out += "constexpr platform::PageHashes page_hashes[] = {\n    {\"" + page + "\", {}},\n};\n\n";
  out += "}  // namespace\n\n";
  out += "const std::string_view recovery_script_hash = \"" + *hash + "\";\n\n";
  out += "platform::EmbeddedAssets shell_assets() { return {documents, global_hashes, page_hashes}; }\n\n";
  out += "}  // namespace vq::config\n";

  if (!vq::tools::write_file(output, out)) return fail("cannot write " + output);
  return 0;
}
