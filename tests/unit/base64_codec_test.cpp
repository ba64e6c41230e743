#include "net/base64_codec.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(Base64Encode, GroupsPaddingAndLineBreaks) {
  struct Case {
    std::string input;
    std::string text;  // text form
  };
  const std::string a54(54, 'a'), a55(55, 'a'), a108(108, 'a');
  const std::string line(72, 'Y');  // "aaa" encodes to "YWFh": 18 groups per line
  auto lineOf = [](size_t groups) {
    std::string s;
    for (size_t i = 0; i < groups; ++i) s += "YWFh";
    return s;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"user:pass", "dXNlcjpwYXNz"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      // A full group that reaches 72 characters ends its line, the last one included.
      {a54, lineOf(18) + "\r\n"},
      {a55, lineOf(18) + "\r\nYQ=="},
      {a108, lineOf(18) + "\r\n" + lineOf(18) + "\r\n"},
  };
  CBase64Codec codec;
  for (const Case& c : cases) {
    std::string text;
    codec.Encode(Bytes(c.input), text);
    EXPECT_EQ(text, c.text) << "input length " << c.input.size();
    // The byte-block form is the same without line breaks.
    std::vector<uint8_t> block;
    codec.Encode(Bytes(c.input), block);
    std::string flat = c.text;
    for (size_t p; (p = flat.find("\r\n")) != std::string::npos;) flat.erase(p, 2);
    EXPECT_EQ(Text(block), flat);
  }
  EXPECT_EQ(lineOf(18).size(), 72u);
}

TEST(Base64Decode, PaddingSkippedCharactersBadBytesAndGroupBoundary) {
  struct Case {
    std::string input;
    BOOL result;
    std::string bytes;
  };
  const Case cases[] = {
      {"Zg==", TRUE, "f"},                      // two characters and "==": one byte
      {"Zm8=", TRUE, "fo"},                     // three characters and "=": two bytes
      {"Zm9vZg==trailing junk!", TRUE, "foof"}, // "=" ends decoding, nothing after it is looked at
      {"Zm9v=", TRUE, "foo"},                   // "=" where a group starts
      {"Zm9vZ=", TRUE, "foo"},                  // "=" after one character: that character is lost
      {"Zm\r\n9 v\t", FALSE, "foo"},            // skipped characters; ends at a group boundary
      {"Zm9v", FALSE, "foo"},                   // a group boundary without "=": bytes, yet FALSE
      {"", FALSE, ""},
      {"Zm9", FALSE, ""},                       // ends inside a group
      {"Zm9v*m9v", FALSE, ""},                  // a byte outside the alphabet
      {std::string("Zm\0v", 4), FALSE, ""},
  };
  CBase64Codec codec;
  for (const Case& c : cases) {
    std::vector<uint8_t> out = Bytes("stale");
    EXPECT_EQ(codec.Decode(c.input, out), c.result) << c.input;
    EXPECT_EQ(Text(out), c.bytes) << c.input;
    std::vector<uint8_t> out2;
    EXPECT_EQ(codec.Decode(Bytes(c.input), out2), c.result) << c.input;
    EXPECT_EQ(Text(out2), c.bytes) << c.input;
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  all.push_back(1);  // 257 bytes: ends with a partial group, so the text carries "="
  CBase64Codec codec;
  std::string text;
  codec.Encode(all, text);
  std::vector<uint8_t> back;
  EXPECT_TRUE(codec.Decode(text, back));
  EXPECT_EQ(back, all);
}

}  // namespace
