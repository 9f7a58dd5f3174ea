// What drag sources really send as a text/uri-list, byte for byte, and the
// paths the program takes from it.
#include <gtest/gtest.h>

#include "platform/list_judgement.h"
#include "readers/uri.h"
#include "test_support.h"

namespace {

using Items = std::vector<std::string>;
using readers::ListArrival;

// The reading of the bytes, then the judgement against the file system, as
// a drop runs them.
std::optional<Items> items_of(std::string_view data, std::string_view this_host,
                              ListArrival arrival = {},
                              platform::PathKindOf kind_of = platform::path_kind) {
  std::optional<readers::UriList> list = readers::items_of_uri_list(data, this_host, arrival);
  if (!list || !platform::list_names_what_was_dropped(*list, kind_of)) return std::nullopt;
  return list->items;
}

TEST(PercentDecode, BytesThenUtf8) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"file:///tmp/%E4%B8%AD%E6%96%87%20x.apk", "file:///tmp/中文 x.apk"},
      {"%F0%9F%98%80", "😀"},
      {"%e4%b8%ad", "中"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%2541", "%41"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(readers::percent_decode(c.in), c.out) << c.in;
}

TEST(UriList, WhatFileManagersSend) {
  struct Case {
    const char* source;
    std::string data;
    Items items;
  } cases[] = {
      {"Thunar/Nautilus: upper-case escapes, CRLF after every line",
       "file:///tmp/drop/%E5%BE%AE%E4%BF%A1%208.0.apk\r\nfile:///tmp/drop/"
       "a%25%23%26'%22%5B%5D%7B%7D%24%3B%5C%2B%3F.apk\r\n",
       {"/tmp/drop/微信 8.0.apk", "/tmp/drop/a%#&'\"[]{}$;\\+?.apk"}},
      {"ROX-Filer: this machine's name as host, lower-case escapes, $ & ' + escaped",
       "file://buildhost/tmp/drop/%e5%be%ae%e4%bf%a1%24%26%27%2b.apk\r\n",
       {"/tmp/drop/微信$&'+.apk"}},
      {"the host name in another letter case", "file://BuildHost/tmp/a.apk\r\n", {"/tmp/a.apk"}},
      {"localhost",
       "file://localhost/tmp/a.apk\r\nfile://LOCALHOST/tmp/b.apk\r\n",
       {"/tmp/a.apk", "/tmp/b.apk"}},
      {"PCManFM-Qt/Dolphin: [ ] ; $ & ' + unescaped, U+FFFD already in place",
       "file:///tmp/drop/[x];$&'+%EF%BF%BD.apk\r\n",
       {"/tmp/drop/[x];$&'+\xEF\xBF\xBD.apk"}},
      {"Xfe: only % escaped, raw spaces and UTF-8",
       "file:///tmp/drop/微信 8.0.apk\r\nfile:///tmp/drop/100%25 sure #1.apk\r\n",
       {"/tmp/drop/微信 8.0.apk", "/tmp/drop/100% sure #1.apk"}},
      {"a name that is not UTF-8 (GBK) keeps its bytes",
       "file:///tmp/drop/%CE%A2%D0%C5.apk\r\n",
       {"/tmp/drop/\xCE\xA2\xD0\xC5.apk"}},
      {"bare LF", "file:///a.apk\nfile:///b%20c.apk\n", {"/a.apk", "/b c.apk"}},
      {"one line without a line end", "file:///tmp/a%20b.apk", {"/tmp/a b.apk"}},
      {"the same line twice: the same file dropped twice",
       "file:///a.apk\r\nfile:///a.apk\r\n",
       {"/a.apk", "/a.apk"}},
      {"comments and empty lines",
       "# from a test\r\n\r\nfile:///a.apk\r\n#file:///b.apk\r\n",
       {"/a.apk"}},
      {"one slash", "file:/tmp/a%20b.apk\r\nFILE:/tmp/c.apk\r\n", {"/tmp/a b.apk", "/tmp/c.apk"}},
      {"spaces at either end belong to the name", "file:///tmp/ a.apk \r\n", {"/tmp/ a.apk "}},
      {"a NUL after the data", std::string("file:///a.apk\r\n\0", 16), {"/a.apk"}},
      {"nothing", "", {}},
      {"only line ends", "\r\n\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.data, "buildhost"), c.items) << c.source;
}

TEST(UriList, WhatNamesNoLocalFileIsKeptAsItCame) {
  struct Case {
    std::string data;
    Items items;
  } cases[] = {
      // never "otherhost/tmp/a.apk", a path relative to the program
      {"file://otherhost/tmp/a.apk\r\n", {"file://otherhost/tmp/a.apk"}},
      {"file://buildhost.example.org/tmp/a.apk\r\n", {"file://buildhost.example.org/tmp/a.apk"}},
      {"file://otherhost\r\n", {"file://otherhost"}},
      {"file:a.apk\r\n", {"file:a.apk"}},
      {"https://example.org/a.apk\r\nsmb://server/share/a.apk\r\n",
       {"https://example.org/a.apk", "smb://server/share/a.apk"}},
      // a browser's links, a file manager's recent or search view beside
      // local files: the local files are installed, the rest ignored
      {"file:///tmp/a.apk\r\nsftp://server/home/u/b.apk\r\ntrash:///c.apk\r\n",
       {"/tmp/a.apk", "sftp://server/home/u/b.apk", "trash:///c.apk"}},
      {"https://example.org/a.apk\r\nfile:///tmp/b.apk\r\n",
       {"https://example.org/a.apk", "/tmp/b.apk"}},
      // a NUL would end the name early for the system: another file
      {"file:///tmp/a.apk%00.txt\r\n", {"file:///tmp/a.apk%00.txt"}},
      // a plain path stays a plain path
      {"/tmp/x%41.apk\r\n", {"/tmp/x%41.apk"}},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.data, "buildhost"), c.items) << c.data;
  // Without a known name of its own, only localhost is this machine.
  EXPECT_EQ(items_of("file://buildhost/a.apk\r\n", ""), Items{"file://buildhost/a.apk"});
}

// Lists whose last line has no line end, as Chromium and the programs built
// on it send them: whole when that line names what was dropped. Real files,
// since the judgement asks the file system.
class UriListOfFiles : public ::testing::Test {
 protected:
  TempDir tmp;
  const std::string d = tmp.str();
  const std::string u = "file://" + d;
  void SetUp() override {
    tmp.file("a.apk");
    tmp.file("b c.apk");
    tmp.file("sub/x.apk");
    tmp.file("other/y.apk");
    // a name that a cut escape would find if the cut were not seen
    tmp.file("x%E");
  }
};

TEST_F(UriListOfFiles, AWholeListWithoutALastLineEndIsInstalled) {
  struct Case {
    const char* source;
    std::string data;
    Items items;
  } cases[] = {
      {"Chromium on X11: LF between the lines, nothing after the last",
       u + "/a.apk\n" + u + "/b%20c.apk", {d + "/a.apk", d + "/b c.apk"}},
      {"Chromium on Wayland: CRLF between, nothing after the last",
       u + "/b%20c.apk\r\n" + u + "/a.apk\r\n" + u + "/sub/x.apk",
       {d + "/b c.apk", d + "/a.apk", d + "/sub/x.apk"}},
      {"the same, with NULs after the data",
       u + "/a.apk\n" + u + "/a.apk" + std::string(2, '\0'), {d + "/a.apk", d + "/a.apk"}},
      {"a host part naming this machine",
       "file://buildhost" + d + "/a.apk\nfile://LOCALHOST" + d + "/sub/x.apk",
       {d + "/a.apk", d + "/sub/x.apk"}},
      {"the last line a folder that holds no other item",
       u + "/a.apk\r\n" + u + "/sub", {d + "/a.apk", d + "/sub"}},
      {"a folder above no item, ended by a slash", u + "/sub/x.apk\n" + u + "/other/",
       {d + "/sub/x.apk", d + "/other/"}},
      {"a comment last", u + "/a.apk\r\n" + u + "/sub/x.apk\r\n# end",
       {d + "/a.apk", d + "/sub/x.apk"}},
      {"absolute paths, LF between", d + "/a.apk\n" + d + "/b c.apk",
       {d + "/a.apk", d + "/b c.apk"}},
      {"one line names nothing: trusted, it stands alone", "file:///nowhere/a.apk",
       {"/nowhere/a.apk"}},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.data, "buildhost"), c.items) << c.source;
}

TEST_F(UriListOfFiles, ACutLastLineIsRefused) {
  struct Case {
    const char* cut;
    std::string data;
  } cases[] = {
      {"inside a name: names nothing", u + "/a.apk\r\n" + u + "/b%20"},
      {"inside a name, LF", u + "/sub/x.apk\n" + u + "/a.ap"},
      {"after the folder's slash: a folder above another item", u + "/sub/x.apk\r\n" + u + "/"},
      {"after a folder's name", u + "/sub/x.apk\r\n" + u + "/sub"},
      {"at the root", u + "/a.apk\n" + "file:///"},
      {"inside a %XX escape, though a name like it exists", u + "/a.apk\n" + u + "/x%E"},
      {"inside a %XX escape, at its %", u + "/a.apk\n" + u + "/b%"},
      {"inside the host part: no local file", u + "/a.apk\nfile://buil"},
      {"between CR and LF", u + "/a.apk\r\n" + u + "/sub/x.apk\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.data, "buildhost"), std::nullopt) << c.cut;
}

// A list cut or mangled on its way from the source (a compositor's bridge
// repeats pieces from inside a line, or hands over bytes of its own memory;
// a source stops writing half-way) is refused whole: none of its lines may
// pass for a dropped file.
TEST(UriList, ADamagedListIsRefusedWhole) {
  struct Case {
    const char* damage;
    std::string data;
  } cases[] = {
      {"cut inside the last line, which names a parent folder",
       "file:///tmp/drop/a.apk\r\nfile:///tmp/drop/b.apk\r\nfile:///tmp/"},
      {"cut between CR and LF", "file:///tmp/a.apk\r\nfile:///tmp/b.apk\r"},
      {"a repeated block that begins inside a line",
       "file:///tmp/a.apk\r\nfile:///tmp/b.apk\r\n:///tmp/b.apk\r\nfile:///tmp/c.apk\r\n"},
      {"a repeat that begins inside a name", "file:///tmp/a.apk\r\nmp/a.apk\r\n"},
      {"a NUL inside a line", std::string("file:///tmp/a.apk\r\nfile:///tmp/\0b.apk\r\n", 37)},
      {"a NUL inside a comment", std::string("# \0\x01\r\nfile:///tmp/a.apk\r\n", 25)},
      {"other control bytes", "file:///tmp/a\x01\x7f.apk\r\n"},
      {"a CR inside a line", "file:///tmp/a.apk\rfile:///tmp/b.apk\r\n"},
      {"a line of garbage", "file:///tmp/a.apk\r\n\xe4\xb8\xad\xff garbage\r\n"},
      {"a scheme without its colon", "file///tmp/a.apk\r\n"},
      {"a path among file URIs", "file:///tmp/a.apk\r\n/tmp/b.apk\r\n"},
      {"a file URI among paths", "/tmp/a.apk\nfile:///tmp/b.apk\n"},
      {"a line that begins inside file://, alone", "ile:///tmp/a.apk\r\n"},
      {"a line that begins at file://'s slashes",
       "file:///tmp/a.apk\r\n//tmp/b.apk\r\nhttps://example.org/c.apk\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.data, "buildhost"), std::nullopt) << c.damage;
}

// KWin's repeated blocks open at any byte of a line: each opening inside
// "file://" reads as a path or as a URI of another scheme ("ile:", "le:",
// "e:") among file URIs, or as neither (":///").
TEST(UriList, ARepeatOpeningAtAnyByteOfFileSchemeIsDamage) {
  std::string whole;
  for (int i = 0; i < 60; ++i) whole += "file:///tmp/drop/pkg-" + std::to_string(1000 + i) + ".apk\r\n";
  const std::size_t line = whole.find("file:///tmp/drop/pkg-1040");
  for (std::size_t opening = 1; opening <= 7; ++opening) {
    std::string data = whole.substr(0, line) +
                       whole.substr(whole.find("file:///tmp/drop/pkg-1020") + opening,
                                    whole.find("file:///tmp/drop/pkg-1030") -
                                        whole.find("file:///tmp/drop/pkg-1020") - opening) +
                       whole.substr(line);
    EXPECT_EQ(items_of(data, "h"), std::nullopt) << data.substr(line, 20);
  }
  // opening at the line's first byte, the block is whole lines: the same
  // files twice, which these rules cannot tell from a drop of them twice
  EXPECT_TRUE(items_of(whole + whole.substr(0, line), "h"));
}

// sway with PCManFM-Qt cut at a pipe's 65,536 bytes; a cut there may fall on
// a line end, and then every line is whole. Only a Wayland compositor's
// bridge cuts there: Chromium on X11 sends such a list whole.
TEST(UriList, AListOfAPipesSizeIsTakenAsCutThroughXWaylandOnly) {
  auto list_of = [](std::size_t size) {
    std::string data;
    const std::string line = "file:///tmp/drop/" + std::string(100, 'x') + ".apk\r\n";
    while (data.size() + 2 * line.size() <= size) data += line;
    std::string last = "file:///tmp/drop/" + std::string(size - data.size() - 23, 'y') + ".apk\r\n";
    return data + last;
  };
  for (bool xwayland : {false, true}) {
    for (std::size_t size : {65535u, 65536u, 65537u}) {
      std::string data = list_of(size);
      ASSERT_EQ(data.size(), size);
      EXPECT_EQ(readers::items_of_uri_list(data, "h", {.xwayland = xwayland}).has_value(),
                !xwayland || size != readers::cut_list_size)
          << size << (xwayland ? " through XWayland" : "");
    }
  }
}

TEST(UriList, ALargeDropArrivesWhole) {
  std::string data;
  Items expected;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "/tmp/drop/包 " + std::to_string(i) + ".apk";
    expected.push_back(name);
    data += "file:///tmp/drop/%E5%8C%85%20" + std::to_string(i) + ".apk\r\n";
  }
  EXPECT_EQ(items_of(data, "h"), expected);
}

// A list that arrived in pieces is judged against the files it names: a
// piece of another list spliced into it makes lines that name nothing. A
// list in one property is judged only by its unended last line.
TEST_F(UriListOfFiles, AListInPiecesNamesOnlyWhatExists) {
  const ListArrival pieces{.in_pieces = true};
  struct Case {
    const char* what;
    std::string data;
    ListArrival arrival;
    std::optional<Items> items;
  } cases[] = {
      {"every path exists", u + "/a.apk\r\n" + u + "/sub\r\n" + u + "/b%20c.apk\r\n", pieces,
       Items{d + "/a.apk", d + "/sub", d + "/b c.apk"}},
      {"a line joined from two lists", u + "/a.apk\r\n" + u + "/suer/y.apk\r\n", pieces,
       std::nullopt},
      {"a file deleted since it was selected", u + "/a.apk\r\n" + u + "/gone.apk\r\n", pieces,
       std::nullopt},
      {"the same in one property: the batch ignores it",
       u + "/a.apk\r\n" + u + "/gone.apk\r\n",
       {},
       Items{d + "/a.apk", d + "/gone.apk"}},
      {"URIs that name no local file are not looked up",
       u + "/a.apk\r\nsftp://server/x.apk\r\nfile://otherhost/y.apk\r\n", pieces,
       Items{d + "/a.apk", "sftp://server/x.apk", "file://otherhost/y.apk"}},
      {"a list of paths", d + "/a.apk\n" + d + "/nothing.apk\n", pieces, std::nullopt},
      {"Chromium's form in pieces, its last line a folder above another item",
       u + "/sub/x.apk\n" + u + "/sub", pieces, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.data, "h", c.arrival), c.items) << c.what;
}

// The reading is of bytes alone; what the file system is asked is said, and
// asked by the judgement only.
TEST(UriList, TheReadingAsksTheFileSystemNothing) {
  struct Case {
    std::string data;
    ListArrival arrival;
    bool every_path, last;
  } cases[] = {
      {"file:///a.apk\r\nfile:///b.apk\r\n", {}, false, false},
      {"file:///a.apk\r\nfile:///b.apk\r\n", {.in_pieces = true}, true, false},
      {"file:///a.apk\nfile:///b.apk", {}, false, true},
      {"file:///a.apk", {}, false, false},
  };
  for (const Case& c : cases) {
    std::optional<readers::UriList> list = readers::items_of_uri_list(c.data, "", c.arrival);
    ASSERT_TRUE(list) << c.data;
    EXPECT_EQ(list->every_path_must_exist, c.every_path) << c.data;
    EXPECT_EQ(list->last_must_be_dropped, c.last) << c.data;
  }
}

}  // namespace
