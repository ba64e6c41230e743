// Conversions between the UTF-8 kept in memory and the GB18030 of files that declare GB2312,
// the byte-limited cut used for tab captions, and the HTML escape.
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Encoding, ConvertsBothWays) {
  struct Case {
    std::string utf8, gb;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"abc 123\r\n", "abc 123\r\n"},
           {"小游戏", "\xD0\xA1\xD3\xCE\xCF\xB7"},
           {"\xE2\x82\xAC", "\xA2\xE3"},                      // euro sign, two bytes
           {"\xC2\x80", "\x81\x30\x81\x30"},                  // U+0080, four bytes
           {"\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},          // U+1F600, four bytes
       }) {
    SCOPED_TRACE(c.utf8);
    std::string gb, back;
    ASSERT_TRUE(Utf8ToGb18030(c.utf8, gb));
    EXPECT_EQ(gb, c.gb);
    ASSERT_TRUE(Gb18030ToUtf8(gb, back));
    EXPECT_EQ(back, c.utf8);
  }
}

TEST(Encoding, RejectsInvalidInput) {
  for (const std::string& bad : std::vector<std::string>{"\x80", "ab\xE4\xB8", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
    std::string out = "stale";
    EXPECT_FALSE(Utf8ToGb18030(bad, out)) << testing::PrintToString(bad);
    EXPECT_EQ(out, "");
  }
  for (const std::string& bad : std::vector<std::string>{"\x81", "ab\x81\x30", "\xFF"}) {
    std::string out = "stale";
    EXPECT_FALSE(Gb18030ToUtf8(bad, out)) << testing::PrintToString(bad);
    EXPECT_EQ(out, "");
  }
}

TEST(Encoding, CutsOnCharacterBoundariesByGb18030Bytes) {
  const std::string zh = "中";                 // two GB18030 bytes, three UTF-8 bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // four bytes in both
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"abcdefghijklmnopqrs", 16, "abcdefghijklmnop"},
           {"short", 16, "short"},
           {"", 16, ""},
           {"abc", 0, ""},
           {std::string(14, 'a') + zh, 16, std::string(14, 'a') + zh},  // ends exactly at 16
           {std::string(15, 'a') + zh, 16, std::string(15, 'a')},       // would end at 17
           {zh + zh + zh + zh + zh + zh + zh + zh + zh, 16, zh + zh + zh + zh + zh + zh + zh + zh},
           {std::string(12, 'a') + smile + "b", 16, std::string(12, 'a') + smile},
           {std::string(13, 'a') + smile, 16, std::string(13, 'a')},
           {"\xC2\x80x", 4, "\xC2\x80"},  // U+0080 takes four GB18030 bytes though two in UTF-8
           {"\xC2\x80x", 3, ""},
           // Invalid UTF-8 ends the text where it starts; the result stays valid.
           {"abc\xFF" "def", 16, "abc"},
           {"ab\xE4\xB8", 16, "ab"},
           {"ab\xED\xA0\x80z", 16, "ab"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.in) + " max " + std::to_string(c.max));
    EXPECT_EQ(CutGb18030Bytes(c.in, c.max), c.out);
  }
}

TEST(Encoding, EscapesHtml) {
  struct Case {
    std::string_view in;
    std::string_view attributes, text;  // escaped for attributes and text, for text only
  } cases[] = {
      {"http://p.test/a.swf", "http://p.test/a.swf", "http://p.test/a.swf"},
      {"a&b\"c'd<e>f", "a&amp;b&quot;c&#39;d&lt;e&gt;f", "a&amp;b\"c'd&lt;e&gt;f"},
      {"\"'", "&quot;&#39;", "\"'"},
      {"中文&", "中文&amp;", "中文&amp;"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(EscapeHtml(c.in), c.attributes);
    EXPECT_EQ(EscapeHtml(c.in, HtmlEscape::Text), c.text);
    std::string appended = "<p>";
    AppendEscapedHtml(appended, c.in, HtmlEscape::Text);
    EXPECT_EQ(appended, "<p>" + std::string(c.text));
  }
}

}  // namespace
