// The shared text routines: case folding, leading numbers, character references, path steps and
// the counts a repeated refusal is logged at.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(Text, AsciiCaseFoldingLeavesEveryOtherByteAlone) {
  EXPECT_EQ(AsciiLower("Play.SWF?Q=Ä中"), "play.swf?q=Ä中");
  // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range test that is off by one shows
  // here.
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiLower('['), '[');
  EXPECT_TRUE(EqualsIgnoringAsciiCase("HTTP://Portal/A", "http://portal/a"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("Ä", "ä"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("ab", "abc"));
  EXPECT_TRUE(EndsWithIgnoringAsciiCase("game.SwF", ".swf"));
  // The suffix is longer than the text, which has to be an ordinary no.
  EXPECT_FALSE(EndsWithIgnoringAsciiCase("swf", ".swf"));
}

// Values beyond the limit stop one past it, so a caller can tell "too large" from the limit
// itself: with limit 1000 a 23-digit number gives 1001. On the negative side the stop is -limit -
// 1, which for INT_MAX is INT_MIN. A sign must touch its digits, so "- 5" reads as 0.
TEST(Text, LeadingDecimalReadsAsAtoiAndSaturates) {
  struct Case {
    const char* text;
    long long limit, value;
  } cases[] = {
      {"42", 1000, 42},
      {" \t\r\n+17xyz", 1000, 17},
      {"-5", 1000, -5},
      {"", 1000, 0},
      {"abc", 1000, 0},
      {"- 5", 1000, 0},
      {"1001", 1000, 1001},
      {"99999999999999999999999", 1000, 1001},
      {"-99999999999999999999999", INT_MAX, -static_cast<long long>(INT_MAX) - 1},
      {"2147483647", INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingDecimal(c.text, c.limit), c.value) << '"' << c.text << '"';
}

// Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<". A
// reference that is unfinished, unknown, zero, a surrogate or above U+10FFFF stays in the text
// unchanged and sets the flag, as does a bare ampersand.
TEST(Text, CharacterReferencesDecodeAndTheUnknownAreKeptAndTold) {
  struct Case {
    const char* text;
    const char* decoded;
    bool unknown;
  } cases[] = {
      {"Tom &amp; Jerry &lt;2&gt;", "Tom & Jerry <2>", false},
      {"&quot;&apos;&#39;&nbsp;", "\"''\xC2\xA0", false},
      {"&#20013;&#x6587;&#X41;", "中文A", false},
      {"&amp;lt;", "&lt;", false},
      {"a & b", "a & b", true},
      {"&copy;", "&copy;", true},
      {"&#0;&#xD800;&#x110000;", "&#0;&#xD800;&#x110000;", true},
      {"&#;&#x;&amp", "&#;&#x;&amp", true},
      {"no references", "no references", false},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so an unknown reference in one row cannot show up in the next.
    bool unknown = false;
    EXPECT_EQ(DecodeCharacterReferences(c.text, &unknown), c.decoded) << c.text;
    EXPECT_EQ(unknown, c.unknown) << c.text;
  }
}

TEST(Text, PathStepsAreThePartsBetweenSlashesWithDotStepsKept) {
  using Steps = std::vector<std::string>;
  // Leading, doubled and trailing slashes produce no empty steps. "." and ".." come back as steps
  // and are not resolved, so a caller that builds a path from them has to deal with them itself.
  const std::pair<const char*, Steps> cases[] = {
      {"games/a/b.swf", {"games", "a", "b.swf"}},
      {"/games//a/", {"games", "a"}},
      {"./a/../b", {".", "a", "..", "b"}},
      {"", {}},
      {"///", {}},
      {"中文 名/x y", {"中文 名", "x y"}},
  };
  for (const auto& [path, steps] : cases) EXPECT_EQ(SplitPathSteps(path), steps) << '"' << path << '"';
}

TEST(Text, ARepeatedRefusalIsLoggedAtTheFirstTenthHundredthAndSoOn) {
  std::vector<unsigned long> logged;
  // Counting starts at 0, which must not be taken for a power of ten.
  for (unsigned long n = 0; n <= 100000; ++n)
    if (IsPowerOfTen(n)) logged.push_back(n);
  EXPECT_EQ(logged, (std::vector<unsigned long>{1, 10, 100, 1000, 10000, 100000}));
  // 10^19 is the largest power of ten that fits in 64 unsigned bits; multiplying by ten once more
  // would wrap around.
  EXPECT_TRUE(IsPowerOfTen(10000000000000000000UL));
  EXPECT_FALSE(IsPowerOfTen(20));
}

}  // namespace
