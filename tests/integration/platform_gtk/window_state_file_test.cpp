// Window-state persistence without a display: the file and the keeper.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gtk/window_state_file.hpp"
#include "platform/gtk/window_state_keeper.hpp"

namespace vq::platform::gtk {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory under the system temp path for one test and removes it, with everything
// inside, when the test ends, so tests never see each other's files.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vq-window-state-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the directory, so it
    // needs the writable buffer that pattern.data() gives.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates missing parent directories first; binary mode passes the bytes through unchanged, so
// malformed text reaches the reader exactly as written.
void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Lists one directory level only; tests use it to prove that no temporary or leftover file sits
// beside the target.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// Writing must create the missing nested directories, and the read must give back equal states,
// including a negative coordinate and an absent position.
TEST(WindowStateFile, RoundTripsThroughANewDirectory) {
  TempDir temp;
  const fs::path file = temp.path() / "nested" / "config" / ".window-state.json";
  SavedWindowStates states{{"main", {1000, 700, -20, 40, true}}, {"other", {300, 200, std::nullopt, std::nullopt, false}}};
  ASSERT_TRUE(write_window_state_file(file, states));
  EXPECT_EQ(read_window_state_file(file), states);
  // Exactly the target name: any intermediate file used during the write must be gone.
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{".window-state.json"});
}

TEST(WindowStateFile, ReplacesTheFileByRenameNeverInPlace) {
  TempDir temp;
  const fs::path file = temp.path() / ".window-state.json";
  ASSERT_TRUE(write_window_state_file(file, {{"main", {800, 600, 1, 2, false}}}));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // A reader holding the old file keeps reading the old content.
  std::ifstream reader(file, std::ios::binary);
  ASSERT_TRUE(write_window_state_file(file, {{"main", {1024, 768, 5, 6, true}}}));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // A different inode means the name now points to a new file; rewriting the file in place would
  // keep the same inode.
  EXPECT_NE(before.st_ino, after.st_ino);
  std::ostringstream old_content;
  old_content << reader.rdbuf();
  // The stream opened before the second write still reads the first content, 800 wide, because it
  // holds the old inode.
  EXPECT_NE(old_content.str().find("800"), std::string::npos);
  EXPECT_EQ(read_window_state_file(file).at("main").width, 1024);
  // One entry only, so no temporary file stays beside the replaced file.
  EXPECT_EQ(names_in(temp.path()).size(), 1u);
}

TEST(WindowStateFile, FailedWriteLeavesNothingBehind) {
  TempDir temp;
  // The target's name is taken by a directory: the rename fails.
  const fs::path file = temp.path() / ".window-state.json";
  // The child makes the target name a non-empty directory.
  fs::create_directories(file / "occupied");
  auto written = write_window_state_file(file, {{"main", {800, 600, 1, 2, false}}});
  ASSERT_FALSE(written);
  // The error message names the target file.
  EXPECT_NE(written.error().message.find(".window-state.json"), std::string::npos);
  // Only the occupying directory remains: the data written before the failed rename must not be
  // left behind.
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{".window-state.json"});
}

TEST(WindowStateFile, UnusableContentReadsAsNothing) {
  TempDir temp;
  const fs::path file = temp.path() / ".window-state.json";
  // A missing file reads as an empty map, not as an error.
  EXPECT_TRUE(read_window_state_file(file).empty());  // missing
  // Empty, cut-off, wrong top-level type, null, truncated mid-object, and arrays nested 200 deep
  // or 130 deep inside a value: each must read as no states at all.
  const std::vector<std::string> unusable = {
      "", "{", "[]", "null", R"({"main": {"width": 800,)", std::string(200, '[') + std::string(200, ']'),
      "{\"main\":" + std::string(130, '[') + std::string(130, ']') + "}"};
  for (const std::string& text : unusable) {
    write_text(file, text);
    EXPECT_TRUE(read_window_state_file(file).empty()) << text;
  }
  // Values of the wrong type or out of range are dropped one by one.
  write_text(file, R"({"main": {"width": "800", "height": 600, "x": 1e3, "y": 99999999999, "maximized": 1},
                        "other": 5})");
  // Traced: width is a string and is dropped; height 600 is kept; x is written as 1e3 and dropped;
  // y is too large and dropped; maximized is the number 1, not a boolean, and is dropped; "other"
  // is not an object, so its whole entry goes.
  EXPECT_EQ(read_window_state_file(file),
            (SavedWindowStates{{"main", {std::nullopt, 600, std::nullopt, std::nullopt, std::nullopt}}}));
}

TEST(WindowStateKeeper, RestoresOnlyRegisteredPropertiesOfListedWindows) {
  TempDir temp;
  write_text(temp.path() / "state.json", R"({"main": {"width": 900, "height": 700, "x": 10, "y": 20, "maximized": true},
                                            "skipped": {"width": 900, "height": 700},
                                            "denied": {"width": 900, "height": 700},
                                            "bad": {"width": 0, "height": 700, "x": 3}})");
  // The second argument is the directory that holds the file.
  WindowStateKeeper all({"state.json", kept_window_properties, {"denied"}, {"skipped"}}, temp.path());
  EXPECT_EQ(all.restore_for("main"), (SavedWindowState{900, 700, 10, 20, true}));
  // Both "skipped" and "denied" are in the file yet restore nothing, because they appear in the
  // keeper's lists.
  EXPECT_EQ(all.restore_for("skipped"), std::nullopt);
  EXPECT_EQ(all.restore_for("denied"), std::nullopt);
  // A label that is absent from the file gives nullopt, not an empty state.
  EXPECT_EQ(all.restore_for("absent"), std::nullopt);
  // A size needs both sides and a position both coordinates.
  EXPECT_EQ(all.restore_for("bad"), (SavedWindowState{}));

  // Only StateFlags::Size is registered, so the position and the flag are not restored even though
  // the file holds them.
  WindowStateKeeper size_only({"state.json", StateFlags::Size, {}, {}}, temp.path());
  EXPECT_EQ(size_only.restore_for("main"), (SavedWindowState{900, 700, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(WindowStateKeeper, SaveMergesWithWhatTheFileHolds) {
  TempDir temp;
  write_text(temp.path() / "state.json",
             R"({"gone": {"width": 1, "height": 2}, "main": {"width": 3, "height": 4, "x": 5, "y": 6, "maximized": false}})");
  WindowStateKeeper keeper({"state.json", kept_window_properties, {"denied"}, {}}, temp.path());
  // record keeps the state in memory only; nothing is written until save.
  keeper.record("main", {1280, 880, 50, 60, true});
  keeper.record("denied", {1, 1, 1, 1, false});
  // Only the size is asked for: the saved position and flag stay.
  ASSERT_TRUE(keeper.save(StateFlags::Size));
  // Traced: "gone" stays although no window recorded it; main takes 1280x880 from the record but
  // keeps 5, 6 and false from the file; the "denied" record is never written.
  EXPECT_EQ(read_window_state_file(temp.path() / "state.json"),
            (SavedWindowStates{{"gone", {1, 2, std::nullopt, std::nullopt, std::nullopt}},
                               {"main", {1280, 880, 5, 6, false}}}));
  ASSERT_TRUE(keeper.save(kept_window_properties));
  // Saving every kept property now writes the recorded position and flag as well.
  EXPECT_EQ(read_window_state_file(temp.path() / "state.json").at("main"), (SavedWindowState{1280, 880, 50, 60, true}));
}

TEST(WindowStateKeeper, WithoutAConfigurationDirectorySaveFails) {
  // The directory argument is a failure, standing for a missing configuration directory.
  WindowStateKeeper keeper({"state.json", kept_window_properties, {}, {}}, fail("no home"));
  keeper.record("main", {1, 2, 3, 4, false});
  // Without a directory there is no file to read, so restore gives nothing even though a state was
  // recorded.
  EXPECT_EQ(keeper.restore_for("main"), std::nullopt);
  auto saved = keeper.save(kept_window_properties);
  ASSERT_FALSE(saved);
  // save returns the directory's own error message unchanged.
  EXPECT_EQ(saved.error().message, "no home");
}

}  // namespace
}  // namespace vq::platform::gtk
