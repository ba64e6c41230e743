/*
 * Takes one colour setting out of ini text into g_crSkinBorder, which the tab strip reads whenever
 * it draws its underline; a failed read or parse leaves the colour unchanged.
 */
#include "controls/skin.h"

#include <algorithm>
#include <string_view>

#include "platform/file_util.h"
#include "platform/text.h"

COLORREF g_crSkinBorder = kDefaultSkinBorder;

namespace {
// The decimal number at `pos` as atoi reads it; its lowest 8 bits.
int ReadComponent(const std::string& s, size_t pos) {
  // A component of 300 gives 44, the low byte.
  return static_cast<int>(LeadingDecimal(std::string_view(s).substr(std::min(pos, s.size())), 1LL << 40) & 0xFF);
}
}  // namespace

BOOL ParseSkinColor(std::string text, std::string key, COLORREF* color) {
  text = AsciiLower(text);
  key = AsciiLower(key);
  size_t at = text.find("\r\n" + key);
  if (at == std::string::npos) return FALSE;
  // With "\r\nbordercolor=(99,160,212)\r\n", at is 0 and valueStart is 2 + 11 = 13, so value is
  // "=(99,160,212)"; text before the parenthesis is skipped.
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
