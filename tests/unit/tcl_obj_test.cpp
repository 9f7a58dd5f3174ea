// Text through Tcl and back: exact, whatever bytes a file name holds.
#include <gtest/gtest.h>

#include "tcl/interp.h"

namespace {

TEST(TclObj, TextOutsideTheBmpSurvivesTheRoundTrip) {
  for (const std::string& s : std::vector<std::string>{"中文", "emoji 😀 and 𝄞", "[exec x] {y} $z \\", std::string("a\0b", 3)})
    EXPECT_EQ(tcl::Obj(s).str(), s);
}

TEST(TclObj, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  // File names on Linux are bytes; a list of them must come back from Tcl
  // exactly, the way a drop hands its paths over.
  const std::vector<std::string> names = {
      "/tmp/\xCE\xA2\xD0\xC5.apk",      // GBK
      "\xFF\xFE\x80 lone bytes",
      "\xE4\xB8 cut short",
      "\xC0\xAF overlong",
      "\xED\xA0\x80 surrogate",          // WTF-8 of a lone surrogate (Windows names)
      "\xED\xB2\x80 escape look-alike",
      "\xF4\x90\x80\x80 past U+10FFFF",
      "mixed 中\xFF文 😀\x80",
  };
  std::vector<tcl::Obj> items(names.begin(), names.end());
  tcl::Interp interp;
  EXPECT_EQ(tcl::split_list(interp.get(), tcl::Obj::list(items).get()), names);
  // Tcl sees one character per stray byte (GBK's CE A2 happens to be UTF-8)
  EXPECT_EQ(Tcl_GetCharLength(tcl::Obj("\xCE\xA2\xD0\xC5").get()), 3);
  // and its own text of such a value is still valid to it
  EXPECT_EQ(interp.call({"string", "length", tcl::Obj("\xFF.apk")}).str(), "5");
}

}  // namespace
