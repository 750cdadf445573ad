/*
 * Reads and writes the window-state file, a JSON object that maps each window label to optional
 * width, height, x, y and maximized values. Reading is forgiving: a missing, oversized or
 * unparsable file gives an empty map, and an entry that is not an object is skipped. A value of
 * the wrong type, or one outside int range, is left absent without dropping the rest of its entry.
 * Writing puts out only the values that are present, into a temporary file in the same directory.
 * That file is synced, closed and renamed over the target, and it is removed again if any of these
 * steps fails.
 */
#include "platform/gtk/window_state_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/ipc/bounded_json.hpp"

namespace vq::platform::gtk {
namespace {

// A file this large is not ours; a handful of windows needs a few hundred bytes.
constexpr std::uintmax_t max_file_size = 1 << 20;

// Each field is read on its own, so a bad one leaves its siblings intact; for example 3000000000
// is an integer but exceeds int, so it comes back as nullopt.
std::optional<int> read_int(const nlohmann::json& entry, const char* name) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<bool> read_bool(const nlohmann::json& entry, const char* name) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// `error` is the errno captured by the caller right after the failing call, before anything else
// can overwrite it.
std::string system_error_text(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// write may take fewer bytes than asked, so the loop advances past each partial write; 100 bytes
// taken as 60 and then 40 finish in two calls. An EINTR retries without moving forward.
Result<void> write_all(int fd, const std::string& text, const std::filesystem::path& path) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error_text("cannot write", path, errno));
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

SavedWindowStates read_window_state_file(const std::filesystem::path& file) {
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  // Checking the size first keeps an oversized file out of memory; a missing file sets `error` and
  // also gives the empty map.
  if (error || size > max_file_size) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();

  // A parse failure, or a top-level value that is not an object, both give the empty map.
  auto document = parse_bounded_json(text.str());
  if (!document || !document->is_object()) return {};
  SavedWindowStates states;
  for (const auto& [label, entry] : document->items()) {
    if (!entry.is_object()) continue;
    // An entry is kept even when every field in it is absent.
    states[label] = SavedWindowState{read_int(entry, "width"), read_int(entry, "height"), read_int(entry, "x"),
                                     read_int(entry, "y"), read_bool(entry, "maximized")};
  }
  return states;
}

Result<void> write_window_state_file(const std::filesystem::path& file, const SavedWindowStates& states) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [label, state] : states) {
    nlohmann::json entry = nlohmann::json::object();
    // Absent values are left out rather than written as null, so reading the file back gives
    // nullopt for them again.
    if (state.width) entry["width"] = *state.width;
    if (state.height) entry["height"] = *state.height;
    if (state.x) entry["x"] = *state.x;
    if (state.y) entry["y"] = *state.y;
    if (state.maximized) entry["maximized"] = *state.maximized;
    document[label] = std::move(entry);
  }
  // The text is indented by 2 spaces, non-ASCII is kept as is, and invalid UTF-8 in a label is
  // replaced instead of making dump throw.
  std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');

  auto directory = file.parent_path();
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return fail("cannot create " + directory.string() + ": " + error.message());

  // mkostemp rewrites the six X characters in place, so the name must be a mutable buffer. The
  // temporary sits in the target's directory so that rename stays within one filesystem.
  std::string temporary = (directory / (file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error_text("cannot create", temporary, errno));
  auto written = write_all(fd, text, temporary);
  // fsync before the rename, so the new content is on disk before it takes the file's name.
  if (written && ::fsync(fd) != 0) written = fail(system_error_text("cannot write", temporary, errno));
  // close runs in every case, but its error is kept only when nothing failed earlier, so the first
  // failure is the one reported.
  if (::close(fd) != 0 && written) written = fail(system_error_text("cannot write", temporary, errno));
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
    written = fail(system_error_text("cannot replace", file, errno));
  }
  // Every failure path ends here, including a failed rename, so no temporary file is left behind.
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace vq::platform::gtk
