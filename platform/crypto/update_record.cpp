/*
 * Reads and writes the name=value records that describe an update, and decides whether an
 * executable matches its signed offer. ParseCrcRecord fills an UpdateOffer; IsVerifiedUpdate then
 * tests size, CRC-32, digest and, through IsSignedOffer, the signature over the text from
 * UpdateSignedText, which SignUpdate signs too. A second record holds a failed version and its
 * time, from which IsUpdateRetryDue decides whether to try again.
 */
#include "platform/update_record.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/signature.h"
#include "platform/text.h"

namespace {

// Sixteen tables let the CRC take sixteen bytes per step instead of one. They are built by the
// compiler, so no call pays for them.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

// Table 0 is the usual byte table: entry 128 shifts down to 1 in seven rounds and the eighth gives
// 0xEDB88320. Table n holds the effect of a byte followed by n zero bytes, got by pushing the
// entry of table n-1 through one more zero byte.
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (size_t n = 1; n < 16; ++n)
    for (uint32_t i = 0; i < 256; ++i) t[n][i] = (t[n - 1][i] >> 8) ^ t[0][t[n - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // little-endian, as the tables expect
}

#if defined(__x86_64__)
// Folding with carry-less multiplication, sixty-four bytes per step (the method of Intel's
// "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ", with its constants for the
// reflected IEEE polynomial). Takes and returns the running CRC register (not complemented);
// `length` is at least 64 and a multiple of 16.
#define VM_FOLDING __attribute__((target("pclmul,sse4.1")))
VM_FOLDING inline __m128i load(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }
// Moves x forward over the data: its high and low halves are multiplied by the matching halves of
// k, and both products are XORed into the later block. k must therefore suit the distance between
// x and next.
VM_FOLDING inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

VM_FOLDING uint32_t FoldCrc32(const unsigned char* p, size_t length, uint32_t crc) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  length -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  // Four independent lanes each jump 64 bytes. With a length of 96, the 32 bytes left after the
  // first load skip this loop and go through the 16-byte loop below in two steps.
  for (; length >= 64; p += 64, length -= 64) {
    x1 = fold(x1, k, load(p));
    x2 = fold(x2, k, load(p + 16));
    x3 = fold(x3, k, load(p + 32));
    x4 = fold(x4, k, load(p + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  // The lanes are merged in stream order, earliest first, with the constants for a 16-byte
  // distance.
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = fold(x1, k, load(p));
  // 128 bits to 64, then Barrett reduction to 32.
  __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), k, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

// FoldCrc32 is compiled for instructions the running CPU may lack, so this must be true before it
// is called.
bool HaveFolding() {
  static const bool ok = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return ok;
}
#endif

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

// The key includes the line break before the name, so a record must open with "\r\n", and a value
// counts only if "\r\n" also ends it. In "\r\nsize=12\r\n" the value starts at 7 and ends at 9.
// The first match wins, an empty value is found, and on false `value` is left as it was.
bool FindUpdateField(std::string_view text, std::string_view name, std::string& value) {
  std::string key = "\r\n" + std::string(name) + "=";
  size_t pos = text.find(key);
  if (pos == std::string_view::npos) return false;
  size_t start = pos + key.size();
  size_t end = text.find("\r\n", start);
  if (end == std::string_view::npos) return false;
  value.assign(text.substr(start, end - start));
  return true;
}

int AtoiLike(std::string_view text) {
  long long value = LeadingDecimal(text, INT_MAX);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

uint32_t Crc32(const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFFu;
#if defined(__x86_64__)
  if (length >= 64 && HaveFolding()) {
    // Folding takes whole 16-byte blocks: of 100 bytes it does 96, and the byte loop finishes the
    // last 4 from the same running register.
    size_t chunk = length & ~size_t{15};
    crc = FoldCrc32(p, chunk, crc);
    p += chunk;
    length -= chunk;
  }
#endif
  while (length >= 16) {
    uint32_t a = Load32(p) ^ crc, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
    // The first byte has fifteen more after it in the block, hence table 15; the last has none,
    // hence table 0.
    crc = kCrc[15][a & 0xFF] ^ kCrc[14][(a >> 8) & 0xFF] ^ kCrc[13][(a >> 16) & 0xFF] ^ kCrc[12][a >> 24] ^
          kCrc[11][b & 0xFF] ^ kCrc[10][(b >> 8) & 0xFF] ^ kCrc[9][(b >> 16) & 0xFF] ^ kCrc[8][b >> 24] ^
          kCrc[7][c & 0xFF] ^ kCrc[6][(c >> 8) & 0xFF] ^ kCrc[5][(c >> 16) & 0xFF] ^ kCrc[4][c >> 24] ^
          kCrc[3][d & 0xFF] ^ kCrc[2][(d >> 8) & 0xFF] ^ kCrc[1][(d >> 16) & 0xFF] ^ kCrc[0][d >> 24];
    p += 16;
    length -= 16;
  }
  while (length--) crc = (crc >> 8) ^ kCrc[0][(crc ^ *p++) & 0xFF];
  return ~crc;
}

// No leading zeros are written: 0xAB gives "ab". Eight digits and the terminator fill the buffer
// at most.
std::string CrcText(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%x", crc);
  return text;
}

std::string FormatCrcRecord(const UpdateOffer& offer) {
  return "\r\nsize=" + std::to_string(offer.nSize) + "\r\ncrc=" + offer.strCrc + "\r\nver=" + offer.strVer +
         "\r\nsig=" + offer.strSig + "\r\nblake2b=" + offer.strDigest + "\r\n";
}

// Size and crc are required, and without either the offer stays unchanged. The other fields are
// cleared when absent, so a reused offer keeps no old values.
bool ParseCrcRecord(std::string_view text, UpdateOffer& offer) {
  std::string size;
  if (!FindUpdateField(text, "size", size) || !FindUpdateField(text, "crc", offer.strCrc)) return false;
  offer.nSize = AtoiLike(size);
  if (!FindUpdateField(text, "ver", offer.strVer)) offer.strVer.clear();
  if (!FindUpdateField(text, "sig", offer.strSig)) offer.strSig.clear();
  if (!FindUpdateField(text, "blake2b", offer.strDigest)) offer.strDigest.clear();
  return true;
}

std::string UpdateDigest(std::string_view executable) { return ToHex(Signature::Digest(executable)); }

// Signer and verifier must build this text byte for byte alike; changing a label, the order or a
// line break invalidates existing signatures.
std::string UpdateSignedText(std::string_view ver, int size, std::string_view digestHex) {
  return "velmorant update\nver=" + std::string(ver) + "\nsize=" + std::to_string(size) + "\nblake2b=" +
         std::string(digestHex) + "\n";
}

std::string SignUpdate(std::string_view ver, std::string_view executable, std::string_view secretKey) {
  // Tested before the size is narrowed to int below.
  if (executable.size() > static_cast<size_t>(kMaxUpdateBytes)) return "";
  std::string sig = Signature::Sign(
      UpdateSignedText(ver, static_cast<int>(executable.size()), UpdateDigest(executable)), secretKey);
  return sig.empty() ? "" : ToHex(sig);
}

// Judges the offer alone, not an executable. The hex is decoded to check lengths, but the signed
// text takes the digest as written, so its letter case matters.
bool IsSignedOffer(const UpdateOffer& offer, std::string_view publicKeyHex) {
  std::string key, sig, digest;
  if (!FromHex(publicKeyHex, key) || key.size() != Signature::kPublicKeyBytes) return false;
  if (!FromHex(offer.strSig, sig) || sig.size() != Signature::kSignatureBytes) return false;
  if (!FromHex(offer.strDigest, digest) || digest.size() != Signature::kDigestBytes) return false;
  return Signature::Verify(UpdateSignedText(offer.strVer, offer.nSize, offer.strDigest), sig, key);
}

bool IsVerifiedUpdate(const UpdateOffer& offer, std::string_view executable, std::string_view publicKeyHex) {
  // A negative size is refused before the cast, which would turn it into a huge number.
  if (offer.nSize < 0 || executable.size() != static_cast<size_t>(offer.nSize)) return false;
  if (strcasecmp(CrcText(Crc32(executable.data(), executable.size())).c_str(), offer.strCrc.c_str()) != 0)
    return false;
  // The digest is compared as the release tool writes it (lower case): the signature covers
  // that exact text.
  if (UpdateDigest(executable) != offer.strDigest) return false;
  return IsSignedOffer(offer, publicKeyHex);
}

std::string FormatFailedUpdate(const FailedUpdate& failed) {
  std::string why = failed.strWhy;
  // A line break in the reason would end the value early or start a false field, so each becomes a
  // space.
  for (char& c : why)
    if (c == '\r' || c == '\n') c = ' ';
  return "\r\nver=" + failed.strVer + "\r\ntime=" + std::to_string(failed.nTime) + "\r\nwhy=" + why + "\r\n";
}

bool ParseFailedUpdate(std::string_view text, FailedUpdate& failed) {
  std::string time;
  if (!FindUpdateField(text, "ver", failed.strVer) || !FindUpdateField(text, "time", time)) return false;
  char* end = nullptr;
  failed.nTime = std::strtoll(time.c_str(), &end, 10);
  // strtoll accepts an empty string with `end` at the terminator, so emptiness needs its own test.
  // By now `failed` is already partly overwritten; use it only on true.
  if (time.empty() || *end != '\0') return false;
  if (!FindUpdateField(text, "why", failed.strWhy)) failed.strWhy.clear();
  return true;
}

// Another version is due at once. The same one waits out the interval in either direction, so a
// recorded time far ahead of a clock since set back does not block retries until the clock catches
// up.
bool IsUpdateRetryDue(const FailedUpdate& failed, std::string_view ver, long long now) {
  if (failed.strVer != ver) return true;
  long long apart = now - failed.nTime;
  return apart >= kUpdateRetrySeconds || apart <= -kUpdateRetrySeconds;
}

std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

// Either letter case is accepted: "Af" gives 10 * 16 + 15 = 175. Empty input succeeds with no
// bytes; after a bad digit `bytes` keeps the pairs decoded so far.
bool FromHex(std::string_view hex, std::string& bytes) {
  bytes.clear();
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (!IsHexDigit(hex[i]) || !IsHexDigit(hex[i + 1])) return false;
    bytes += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  }
  return true;
}
