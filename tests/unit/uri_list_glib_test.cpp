// The program's URI-list reader against GLib's over lists in every form that
// real sources send (tests/fuzz/corpus/uri_list/, also the fuzzer's seeds):
// where the two part, the test says which written rule it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "uri_list_reference.h"

namespace {

using Rules = std::set<std::string_view>;
using namespace reference;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Where each list of the corpus was captured, and whether it left its
// source whole: the verdict is the capture's, never the rules', so that a
// rule that refuses a whole list, or takes a damaged one, fails here.
enum class Verdict { whole, damaged };
struct Capture {
  readers::ListArrival arrival;
  Verdict verdict;
  Rules rules;  // by which the program reads it otherwise than GLib
};
constexpr readers::ListArrival one_property{};
constexpr readers::ListArrival in_pieces{.in_pieces = true};
constexpr readers::ListArrival xwayland{.xwayland = true};
constexpr readers::ListArrival xwayland_in_pieces{.in_pieces = true, .xwayland = true};

TEST(UriListAgainstGlib, EveryListOfTheCorpusGetsItsVerdictAndPartsOnlyByAWrittenRule) {
  using enum Verdict;
  const std::map<std::string, Capture> corpus = {
      // file managers: every line ended, CRLF (GTK's, Qt's) or LF
      {"thunar", {one_property, whole, {}}},
      {"nautilus", {in_pieces, whole, {}}},
      {"dolphin", {one_property, whole, {}}},
      {"pcmanfm-qt-libfm-files", {one_property, whole, {}}},
      {"rox-hostname", {one_property, whole, {}}},
      {"xfe", {one_property, whole, {raw_hash}}},
      // a file manager's search view, local files beside remote ones
      {"file-and-sftp", {in_pieces, whole, {}}},
      // Chromium and Electron programs: nothing after the last line
      {"chromium-x11", {one_property, whole, {}}},
      {"chromium-wayland", {xwayland, whole, {}}},
      {"chromium-one-file", {one_property, whole, {}}},
      // 512 files, 65,536 bytes on X11: no pipe cut them
      {"chromium-x11-65536", {in_pieces, whole, {}}},
      {"localhost-comments", {one_property, whole, {}}},
      {"trailing-nul", {one_property, whole, {}}},
      // KWin: the whole list, then NULs up to three full 64,512-byte pieces
      {"kwin-nul-tail", {xwayland_in_pieces, whole, {}}},
      {"other-host", {one_property, whole, {}}},
      {"web-links", {one_property, whole, {}}},
      {"mixed-schemes", {one_property, whole, {}}},
      {"paths", {one_property, whole, {paths}}},
      {"spaces-at-ends", {one_property, whole, {spaces}}},
      {"nul-escape", {one_property, whole, {}}},
      {"escaped-slash", {one_property, whole, {escaped_slash}}},
      {"escaped-slash-after-file-colon-slash", {one_property, whole, {escaped_slash}}},
      {"invalid-escape", {one_property, whole, {invalid_escape}}},
      {"escaped-host", {one_property, whole, {decoded_host}}},
      {"empty", {one_property, whole, {}}},
      // KWin's repeats, opening at each byte of "file://" after the first
      {"kwin-repeat-opening-1", {xwayland_in_pieces, damaged, {inside_file}}},
      {"kwin-repeat-opening-2", {xwayland_in_pieces, damaged, {inside_file}}},
      {"kwin-repeat-opening-3", {xwayland_in_pieces, damaged, {inside_file}}},
      {"kwin-repeat-opening-4", {xwayland_in_pieces, damaged, {not_a_line}}},
      {"kwin-repeat-opening-5", {xwayland_in_pieces, damaged, {path_among_uris}}},
      {"kwin-repeat-opening-6", {xwayland_in_pieces, damaged, {path_among_uris}}},
      {"kwin-repeat-opening-7", {xwayland_in_pieces, damaged, {path_among_uris}}},
      {"kwin-repeat-inside-name", {xwayland_in_pieces, damaged, {not_a_line}}},
      {"kwin-garbage", {xwayland_in_pieces, damaged, {control_byte}}},
      // KWin 5.27: 2,000 files, the second 64,512-byte piece ending in 2,048
      // bytes of an earlier list, joined mid-line at both ends
      {"kwin-splice-2000-in-64512-pieces", {xwayland_in_pieces, damaged, {names_nothing}}},
      // cut lists
      {"cut-inside-name", {one_property, damaged, {cut_last_line}}},
      {"cut-inside-escape", {one_property, damaged, {cut_last_line}}},
      {"cut-at-folder", {one_property, damaged, {cut_last_line}}},
      {"cut-between-cr-lf", {one_property, damaged, {control_byte, cut_last_line}}},
      {"sway-pcmanfm-qt-cut-65536", {xwayland, damaged, {pipe_size, cut_last_line}}},
      {"cut-65536-on-a-line-end", {xwayland, damaged, {pipe_size}}},
  };
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(APK_URI_LIST_CORPUS))
    files.insert(entry.path().filename().string());
  for (const auto& [name, capture] : corpus) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(files.erase(name)) << "not in the corpus";
    Comparison c = compare_with_glib(read_file(std::filesystem::path(APK_URI_LIST_CORPUS) / name),
                                     "buildhost", capture.arrival, corpus_path_kind);
    EXPECT_EQ(c.refused, capture.verdict == Verdict::damaged);
    EXPECT_EQ(c.unexplained, "");
    EXPECT_EQ(c.rules, capture.rules);
  }
  // a list added to the corpus (a fuzzer's find among them) is judged here too
  EXPECT_EQ(files, std::set<std::string>{});
}

// The comparison itself: a reader that parted from GLib by no rule, or
// refused a whole list, would be caught.
TEST(UriListAgainstGlib, ADifferenceWithoutARuleIsCaught) {
  auto kind_nothing_exists = [](const std::string&) { return platform::PathKind::missing; };
  // every .apk exists in the corpus's file system; here nothing does: the
  // program refuses the Chromium list by its rule, and the comparison agrees
  Comparison cut = compare_with_glib("file:///a.apk\nfile:///b.apk", "", {}, kind_nothing_exists);
  EXPECT_EQ(cut.unexplained, "");
  EXPECT_EQ(cut.rules, Rules{cut_last_line});
  // a file system that changes its answer between the two readings: the
  // program takes the list, the comparison's own judgement refuses it
  static int calls;
  calls = 0;
  auto flipping = [](const std::string&) {
    return ++calls == 1 ? platform::PathKind::regular_file : platform::PathKind::missing;
  };
  Comparison taken = compare_with_glib("file:///a.apk\nfile:///b.apk", "", {}, flipping);
  EXPECT_EQ(taken.unexplained, "taken in spite of: " + std::string(cut_last_line));
}

}  // namespace
