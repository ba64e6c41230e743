#include "controls/skin.h"

#include <cctype>

#include "platform/file_util.h"

COLORREF g_crSkinBorder = kDefaultSkinBorder;

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The decimal number at `pos` after blanks, with an optional sign, read up to the first
// character that is not a digit (no digits give 0); its lowest 8 bits.
int ReadComponent(const std::string& s, size_t pos) {
  while (pos < s.size() && isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  unsigned v = 0;
  for (; pos < s.size() && isdigit(static_cast<unsigned char>(s[pos])); ++pos) v = v * 10 + static_cast<unsigned>(s[pos] - '0');
  return static_cast<int>((negative ? 0u - v : v) & 0xFF);
}
}  // namespace

BOOL ParseSkinColor(std::string text, std::string key, COLORREF* color) {
  text = Lower(std::move(text));
  key = Lower(std::move(key));
  size_t at = text.find("\r\n" + key);
  if (at == std::string::npos) return FALSE;
  size_t valueStart = at + 2 + key.size();
  size_t end = text.find("\r\n", valueStart);
  if (end == std::string::npos) return FALSE;
  std::string value = text.substr(valueStart, end - valueStart);
  size_t red = value.find('(');
  if (red == std::string::npos) return FALSE;
  size_t green = value.find(',', red + 1);
  if (green == std::string::npos) return FALSE;
  size_t blue = value.find(',', green + 1);
  if (blue == std::string::npos) return FALSE;
  *color = RGB(ReadComponent(value, red + 1), ReadComponent(value, green + 1), ReadComponent(value, blue + 1));
  return TRUE;
}

void ReadSkinIni(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return;
  ParseSkinColor(text, "BorderColor", &g_crSkinBorder);
}
