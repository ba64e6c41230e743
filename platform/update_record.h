// What the client and the updater both check of a downloaded new version, and the files that
// describe it: the offer's fields, the size-and-CRC record (crc.ini), the updater's note of a
// failed replacement (failed.ini), the CRC-32, and the release key's signature over the
// version, the size and the executable's digest. Pure functions over libsodium
// (platform/crypto/update_record.cpp); the client's description and download are in net/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// What a description offers, and what the record keeps of it: the version text as written,
// the byte size, the CRC-32 text, the executable's BLAKE2b digest and the release signature
// (both hexadecimal). The signature covers the version, the size and the digest.
struct UpdateOffer {
  std::string strVer;
  int nSize = 0;
  std::string strCrc;
  std::string strSig;
  std::string strDigest;
};

// A download larger than this is not believed, whatever the description says.
constexpr long long kMaxUpdateBytes = 256LL * 1024 * 1024;

// The value of the field `name` ("ver", "size", …): found after the first "\r\n<name>=", up to
// the next "\r\n". False when either is missing.
bool FindUpdateField(std::string_view text, std::string_view name, std::string& value);

// A decimal number read the way the C library's atoi reads it (leading white space, a sign,
// digits up to the first other character, 0 without digits), held to the int range.
int AtoiLike(std::string_view text);

// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and final
// complement all ones).
uint32_t Crc32(const void* data, size_t length);
// Lower-case hexadecimal without leading zeros ("cbf43926").
std::string CrcText(uint32_t crc);

// The record file: "\r\nsize=…\r\ncrc=…\r\n" followed by the version, signature and digest lines.
std::string FormatCrcRecord(const UpdateOffer& offer);
// False when "size" or "crc" is missing; "ver", "sig" and "blake2b" are read when present.
bool ParseCrcRecord(std::string_view text, UpdateOffer& offer);

// The BLAKE2b digest of an executable as lower-case hexadecimal, as descriptions carry it.
std::string UpdateDigest(std::string_view executable);
// The text the release key signs: the version, the size and the digest, so that neither the
// bytes nor the version they are offered as can be changed, and so that a description can be
// checked before anything it names is downloaded.
std::string UpdateSignedText(std::string_view ver, int size, std::string_view digestHex);
// The signature (hex) for `executable` offered as `ver`, made with a raw secret key; "" when
// the key is unusable or the executable too large.
std::string SignUpdate(std::string_view ver, std::string_view executable, std::string_view secretKey);
// True when `offer.strSig` is the release key's signature of the offer's version, size and
// digest. False for an empty or malformed key, signature or digest.
bool IsSignedOffer(const UpdateOffer& offer, std::string_view publicKeyHex);
// The whole check of a downloaded executable against a signed offer: exact size, CRC text equal
// ignoring case, digest equal, valid signature.
bool IsVerifiedUpdate(const UpdateOffer& offer, std::string_view executable, std::string_view publicKeyHex);

// The updater's note that it could not put version `strVer` in place: when (seconds since the
// epoch) and why. While it is fresh the client starts normally instead of handing over again.
struct FailedUpdate {
  std::string strVer;
  long long nTime = 0;
  std::string strWhy;
};
// "\r\nver=…\r\ntime=…\r\nwhy=…\r\n" (line breaks in the reason become spaces).
std::string FormatFailedUpdate(const FailedUpdate& failed);
bool ParseFailedUpdate(std::string_view text, FailedUpdate& failed);
// Another hand-over of `ver` is due when the failure was of another version or lies at least a
// day away from `now` (either way: a clock set back by more than a day does not block for ever).
constexpr long long kUpdateRetrySeconds = 24 * 60 * 60;
bool IsUpdateRetryDue(const FailedUpdate& failed, std::string_view ver, long long now);

// Hexadecimal of raw bytes (lower case) and back; false for odd lengths or other characters.
std::string ToHex(std::string_view bytes);
bool FromHex(std::string_view hex, std::string& bytes);
