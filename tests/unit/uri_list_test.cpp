// What drag sources really send as a text/uri-list, byte for byte, and the
// paths the program takes from it.
#include <gtest/gtest.h>

#include "platform/uri.h"

namespace {

using Items = std::vector<std::string>;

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
  for (const Case& c : cases) EXPECT_EQ(platform::percent_decode(c.in), c.out) << c.in;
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
  for (const Case& c : cases)
    EXPECT_EQ(platform::items_of_uri_list(c.data, "buildhost"), c.items) << c.source;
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
      // a NUL would end the name early for the system: another file
      {"file:///tmp/a.apk%00.txt\r\n", {"file:///tmp/a.apk%00.txt"}},
      // a plain path stays a plain path
      {"/tmp/x%41.apk\r\n", {"/tmp/x%41.apk"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::items_of_uri_list(c.data, "buildhost"), c.items) << c.data;
  // Without a known name of its own, only localhost is this machine.
  EXPECT_EQ(platform::items_of_uri_list("file://buildhost/a.apk\r\n", ""),
            Items{"file://buildhost/a.apk"});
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
      {"cut right after a path, before its line end",
       "file:///tmp/drop/a.apk\r\nfile:///tmp/drop/b.apk"},
      {"cut between CR and LF", "file:///tmp/a.apk\r\nfile:///tmp/b.apk\r"},
      {"a repeated block that begins inside a line",
       "file:///tmp/a.apk\r\nfile:///tmp/b.apk\r\n:///tmp/b.apk\r\nfile:///tmp/c.apk\r\n"},
      {"a repeat that begins inside a name", "file:///tmp/a.apk\r\nmp/a.apk\r\n"},
      {"a NUL inside a line", std::string("file:///tmp/a.apk\r\nfile:///tmp/\0b.apk\r\n", 37)},
      {"other control bytes", "file:///tmp/a\x01\x7f.apk\r\n"},
      {"a CR inside a line", "file:///tmp/a.apk\rfile:///tmp/b.apk\r\n"},
      {"a line of garbage", "file:///tmp/a.apk\r\n\xe4\xb8\xad\xff garbage\r\n"},
      {"a scheme without its colon", "file///tmp/a.apk\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::items_of_uri_list(c.data, "buildhost"), std::nullopt) << c.damage;
}

TEST(UriList, ALargeDropArrivesWhole) {
  std::string data;
  Items expected;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "/tmp/drop/包 " + std::to_string(i) + ".apk";
    expected.push_back(name);
    data += "file:///tmp/drop/%E5%8C%85%20" + std::to_string(i) + ".apk\r\n";
  }
  EXPECT_EQ(platform::items_of_uri_list(data, "h"), expected);
}

}  // namespace
