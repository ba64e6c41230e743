/*
 * Converts between bytes and Base64 text. Both Decode overloads pass a pointer and length to
 * DecodeBytes, which maps each character through a per-object table built on first use. Both
 * Encode overloads share EncodeBytes and differ in its lineBreaks flag. Output parameters are
 * replaced, not appended to.
 */
#include "net/base64_codec.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

CBase64Codec::CBase64Codec() = default;

void CBase64Codec::BuildDecodeTable() {
  // This fill must come first, as it overwrites the whole table.
  for (int i = 0; i < 256; ++i) m_decode[i] = kBad;
  for (int i = 0; i < 64; ++i) m_decode[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  for (uint8_t c : {'\t', '\n', '\r', ' '}) m_decode[c] = kSkip;
}

BOOL CBase64Codec::Decode(const std::string& text, std::vector<uint8_t>& out) {
  return DecodeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

BOOL CBase64Codec::Decode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  return DecodeBytes(in.data(), in.size(), out);
}

BOOL CBase64Codec::DecodeBytes(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  // Building turns entry 0 from 0 into kBad, so later calls keep the table.
  if (m_decode[0] == 0) BuildDecodeTable();
  out.clear();
  uint8_t group[4];
  int have = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c == '=') {
      // Padding ends the data: whatever full bytes the open group holds are kept.
      if (have >= 2) out.push_back(static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)));
      if (have >= 3) out.push_back(static_cast<uint8_t>((group[1] << 4) | (group[2] >> 2)));
      return TRUE;
    }
    uint8_t v = m_decode[c];
    if (v == kSkip) continue;
    if (v == kBad) {
      out.clear();
      return FALSE;
    }
    group[have++] = v;
    if (have == 4) {
      // Four 6-bit values make three bytes, and the casts drop the bits that belong to the byte
      // before. "TWFu" gives 19, 22, 5, 46 and so 77, 97, 110, which is "Man".
      out.push_back(static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)));
      out.push_back(static_cast<uint8_t>((group[1] << 4) | (group[2] >> 2)));
      out.push_back(static_cast<uint8_t>((group[2] << 6) | group[3]));
      have = 0;
    }
  }
  if (have != 0) {
    out.clear();
    return FALSE;
  }
  // Without a closing "=" the bytes are all there, yet the result says FALSE: callers that
  // need padded input can tell the two apart.
  return FALSE;
}

void CBase64Codec::EncodeBytes(const uint8_t* p, size_t n, bool lineBreaks, std::string& out) {
  out.clear();
  // 54 input bytes fill one 72-character line, hence two more characters per 54. For n = 55 this
  // reserves 72 + 4 + 2 = 78, exactly what is written.
  out.reserve(n / 3 * 4 + 4 + (lineBreaks ? n / 54 * 2 : 0));
  size_t count = 0;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
    count += 4;
    // count leaves out the CR LF itself. Input of exactly 54 bytes therefore ends with a line
    // break.
    if (lineBreaks && count % 72 == 0) out += "\r\n";
  }
  if (n - i == 1) {
    uint32_t v = uint32_t(p[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

void CBase64Codec::Encode(const std::vector<uint8_t>& in, std::string& out) {
  EncodeBytes(in.data(), in.size(), true, out);
}

void CBase64Codec::Encode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  std::string text;
  EncodeBytes(in.data(), in.size(), false, text);
  out.assign(text.begin(), text.end());
}
