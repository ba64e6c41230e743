/*
 * Works on text byte by byte, without locale or shared mutable state. The comparisons rest on the
 * one-character fold, and one hexadecimal digit reader serves both character references and
 * percent escapes. Decoding a reference tries the names first, then a numeric value, which is
 * range-checked before it is turned into UTF-8. The routines that return strings or steps build
 * copies, while the one that cuts off a query returns a view into the caller's text.
 */
#include "platform/text.h"

#include <utility>

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
  // substr would throw.
  return text.size() >= suffix.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

long long LeadingDecimal(std::string_view text, long long limit) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Takes one sign at most, so "+-5" stops at the '-' and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // With limit 100, "1234" runs 1, 12, 123 and leaves the loop as 101.
    if (value > limit) {
      value = limit + 1;
      break;
    }
  }
  return negative ? -value : value;
}

namespace {

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks no range itself; NumericReference has already refused surrogates and values beyond
// U+10FFFF. U+4E2D takes the three-byte branch and becomes E4 B8 AD.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character a numeric reference's body ("#20013", "#x4E2D") names, or 0 when it names none.
unsigned long NumericReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return 0;
  bool hex = body[1] == 'x' || body[1] == 'X';
  std::string_view digits = body.substr(hex ? 2 : 1);
  // Eight digits, leading zeros included, fit 32 bits even in hexadecimal, so cp cannot wrap round
  // to a valid character before the range check.
  if (digits.empty() || digits.size() > 8) return 0;
  unsigned long cp = 0;
  for (char c : digits) {
    int d = HexValue(c);
    // HexValue also accepts a to f, so a decimal body such as "#1F" has to be refused here.
    if (d < 0 || (!hex && d > 9)) return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return cp;
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text, bool* unknown) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    size_t semi = text.find(';', i + 1);
    // A missing or distant semicolon gives an empty body, which matches no name and no number, so
    // a stray '&' stays text.
    std::string_view body = semi == std::string_view::npos || semi - i > 12 ? std::string_view() : text.substr(i + 1, semi - i - 1);
    bool decoded = false;
    for (const auto& [name, value] : kNamed) {
      if (body == name) {
        out += value;
        decoded = true;
        break;
      }
    }
    if (!decoded) {
      if (unsigned long cp = NumericReference(body)) {
        AppendUtf8(out, cp);
        decoded = true;
      }
    }
    if (decoded) {
      // Resumes after the semicolon and never rescans the output: "&amp;lt;" gives "&lt;", not
      // "<".
      i = semi;
    } else {
      // Only ever set, never cleared, so the caller initialises it. Just the '&' is copied; the
      // following characters are scanned again, and "&x&lt;" still yields "&x<".
      if (unknown) *unknown = true;
      out += '&';
    }
  }
  return out;
}

std::string_view WithoutQueryOrFragment(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

std::string PercentEncodePath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a negative char shifted right would index before kHex.
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool PercentDecode(std::string_view in, std::string& out) {
  // `in` must not view `out`, which is emptied here. After a refusal `out` holds the part decoded
  // so far.
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]);
      int lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so a raw NUL is refused as well as "%00".
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

std::vector<std::string> SplitPathSteps(std::string_view path) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) steps.emplace_back(path.substr(start, end - start));
    // Moves past the slash; after the last step start is size + 1, which ends the loop. "a//b/"
    // gives "a" and "b".
    start = end + 1;
  }
  return steps;
}

bool IsPowerOfTen(unsigned long count) {
  // Zero divides by ten without remainder for ever, so the loop below would not end.
  if (count == 0) return false;
  while (count % 10 == 0) count /= 10;
  return count == 1;
}
