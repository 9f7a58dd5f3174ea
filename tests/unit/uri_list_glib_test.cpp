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

TEST(UriListAgainstGlib, EveryFormOfTheCorpusPartsOnlyByAWrittenRule) {
  // What each list is, and the rules by which the program reads it
  // otherwise than GLib; none where both read the same files.
  const std::map<std::string, Rules> corpus = {
      // file managers: every line ended, CRLF (GTK's, Qt's) or LF
      {"thunar", {}},
      {"nautilus", {}},
      {"dolphin", {}},
      {"pcmanfm-qt-libfm-files", {}},
      {"rox-hostname", {}},
      {"xfe", {raw_hash}},
      // Chromium and Electron programs: nothing after the last line
      {"chromium-x11", {}},
      {"chromium-wayland", {}},
      {"chromium-one-file", {}},
      {"localhost-comments", {}},
      {"trailing-nul", {}},
      {"other-host", {}},
      {"web-links", {}},
      {"paths", {paths}},
      {"spaces-at-ends", {spaces}},
      {"nul-escape", {}},
      {"escaped-slash", {escaped_slash}},
      {"escaped-slash-after-file-colon-slash", {escaped_slash}},
      {"invalid-escape", {invalid_escape}},
      {"escaped-host", {decoded_host}},
      {"empty", {}},
      // KWin's repeats, opening at each byte of "file://" (at its first
      // byte the block is whole lines: the same files twice, as GLib reads)
      {"kwin-repeat-opening-1", {mixed_forms}},
      {"kwin-repeat-opening-2", {mixed_forms}},
      {"kwin-repeat-opening-3", {mixed_forms}},
      {"kwin-repeat-opening-4", {not_a_line}},
      {"kwin-repeat-opening-5", {mixed_forms}},
      {"kwin-repeat-opening-6", {mixed_forms}},
      {"kwin-repeat-opening-7", {mixed_forms}},
      {"kwin-repeat-inside-name", {not_a_line}},
      {"kwin-garbage", {control_byte}},
      {"mixed-schemes", {mixed_forms}},
      // cut lists
      {"cut-inside-name", {cut_last_line}},
      {"cut-inside-escape", {cut_last_line}},
      {"cut-at-folder", {cut_last_line}},
      {"cut-between-cr-lf", {control_byte, cut_last_line}},
      {"sway-pcmanfm-qt-cut-65536", {pipe_size, cut_last_line}},
      {"cut-65536-on-a-line-end", {pipe_size}},
  };
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(APK_URI_LIST_CORPUS))
    files.insert(entry.path().filename().string());
  for (const auto& [name, rules] : corpus) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(files.erase(name)) << "not in the corpus";
    Comparison c = compare_with_glib(read_file(std::filesystem::path(APK_URI_LIST_CORPUS) / name),
                                     "buildhost", corpus_path_kind);
    EXPECT_EQ(c.unexplained, "");
    EXPECT_EQ(c.rules, rules);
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
  Comparison cut = compare_with_glib("file:///a.apk\nfile:///b.apk", "", kind_nothing_exists);
  EXPECT_EQ(cut.unexplained, "");
  EXPECT_EQ(cut.rules, Rules{cut_last_line});
  // a file system that changes its answer between the two readings: the
  // program takes the list, the comparison's own judgement refuses it
  static int calls;
  calls = 0;
  auto flipping = [](const std::string&) {
    return ++calls == 1 ? platform::PathKind::regular_file : platform::PathKind::missing;
  };
  Comparison taken = compare_with_glib("file:///a.apk\nfile:///b.apk", "", flipping);
  EXPECT_EQ(taken.unexplained, "taken in spite of: " + std::string(cut_last_line));
}

}  // namespace
