#include "platform/encoding.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion descriptor for the length of a call. iconv_t is not shareable between threads,
// and the callers convert short texts, so opening one per call costs nothing that matters.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole of `in`, appending to `out`. Fails on any invalid or incomplete input, so
  // that nothing is silently dropped. The converter writes straight into `out`, which grows when
  // it is full: a list of a hundred thousand entries is one conversion, not thousands of appends.
  bool Convert(std::string_view in, std::string& out) {
    if (!ok()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = out.size();
    // Between these two encodings a character grows by half at most (two bytes to three).
    out.resize(used + in.size() + in.size() / 2 + 16);
    auto step = [&](char** from, size_t* fromLeft) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      size_t r = iconv(cd_, from, fromLeft, &dst, &dstLeft);
      used = static_cast<size_t>(dst - out.data());
      if (r != static_cast<size_t>(-1)) return true;
      if (errno != E2BIG) return false;
      out.resize(out.size() * 2 + 64);
      return true;
    };
    while (srcLeft > 0)
      if (!step(&src, &srcLeft)) return false;
    // The final call writes what the converter still holds; it is repeated only when the output
    // was full.
    for (size_t before = out.size();;) {
      if (!step(nullptr, nullptr)) return false;
      if (out.size() == before) break;
      before = out.size();
    }
    out.resize(used);
    return true;
  }

 private:
  iconv_t cd_;
};

bool ConvertAll(const char* to, const char* from, std::string_view in, std::string& out) {
  out.clear();
  Converter conv(to, from);
  std::string result;
  if (!conv.Convert(in, result)) return false;
  out = std::move(result);
  return true;
}

}  // namespace

bool Utf8ToGb18030(std::string_view utf8, std::string& out) {
  // glibc's UTF-8 decoder accepts some sequences the standard forbids; check first so that the
  // answer does not depend on the C library's leniency.
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = Utf8CharLength(utf8.substr(i));
    if (n == 0) {
      out.clear();
      return false;
    }
    i += n;
  }
  return ConvertAll("GB18030", "UTF-8", utf8, out);
}

bool Gb18030ToUtf8(std::string_view gb, std::string& out) { return ConvertAll("UTF-8", "GB18030", gb, out); }

std::size_t Utf8CharLength(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t len;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;  // continuation byte, overlong two-byte lead, or beyond U+10FFFF
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return len;
}

std::string CutGb18030Bytes(std::string_view utf8, std::size_t maxBytes) {
  Converter conv("GB18030", "UTF-8");
  size_t used = 0;  // GB18030 bytes taken by the characters kept so far
  size_t pos = 0;   // UTF-8 bytes kept so far
  std::string encoded;
  while (pos < utf8.size()) {
    size_t n = Utf8CharLength(utf8.substr(pos));
    if (n == 0) break;
    size_t width;
    if (n == 1) {
      width = 1;  // ASCII is one byte in both encodings
    } else {
      encoded.clear();
      if (!conv.Convert(utf8.substr(pos, n), encoded)) break;
      width = encoded.size();
    }
    if (used + width > maxBytes) break;
    used += width;
    pos += n;
  }
  return std::string(utf8.substr(0, pos));
}

void AppendEscapedHtml(std::string& out, std::string_view text, HtmlEscape what) {
  const bool quotes = what == HtmlEscape::TextAndAttributes;
  if (text.find_first_of(quotes ? "&<>\"'" : "&<>") == std::string_view::npos) {
    out += text;
    return;
  }
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += quotes ? "&quot;" : "\""; break;
      case '\'': out += quotes ? "&#39;" : "'"; break;
      default: out += c; break;
    }
  }
}

std::string EscapeHtml(std::string_view text, HtmlEscape what) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedHtml(out, text, what);
  return out;
}
