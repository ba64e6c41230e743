// The update description and record, the version rule, the CRC-32 and the release signature,
// by tables. Keys are made here, for this run only.
#include "net/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/signature.h"
#include "release/release_files.h"

namespace {

// A new key pair for each object, so two objects stand for two different signers. Signing takes
// the raw secret key, while the verifying calls take the public key as hex.
struct Keys {
  std::string pub, sec, pubHex;
  Keys() {
    Signature::MakeKeyPair(pub, sec);
    pubHex = ToHex(pub);
  }
};

TEST(UpdateDescription, FieldsEndMarkerAndTheirAbsence) {
  const std::string good = "; free first line\r\nver=1002\r\nsize=12\r\ncrc=ABC\r\nsig=00ff\r\n#end\r\n";
  struct Row {
    const char* name;
    std::string text;
    bool parsed;
    const char* ver;
    int size;
    const char* crc;
    const char* sig;
  };
  // Fields are read in the order ver, size, crc, and a failure leaves what was read before it:
  // without a size, ver is already 1002 while size is still 0. The end marker is looked for first,
  // so without one no field is filled. A marker at position 0 counts as none, even with another
  // further down. A missing signature does not fail the parse; it leaves strSig empty.
  const Row rows[] = {
      {"complete", good, true, "1002", 12, "ABC", "00ff"},
      {"no signature", "x\r\nver=1002\r\nsize=12\r\ncrc=abc\r\n#end\r\n", true, "1002", 12, "abc", ""},
      {"first occurrence counts", "x\r\nver=1003\r\nver=1002\r\nsize=1\r\ncrc=a\r\n#end\r\n", true, "1003", 1, "a", ""},
      {"end marker at position 0", "\r\n#end\r\nver=1002\r\nsize=12\r\ncrc=abc\r\n#end\r\n", false, "", 0, "", ""},
      {"no end marker", "x\r\nver=1002\r\nsize=12\r\ncrc=abc\r\n#end", false, "", 0, "", ""},
      {"field on the first line", "ver=1002\r\nsize=12\r\ncrc=abc\r\n#end\r\n", false, "", 0, "", ""},
      {"no size", "x\r\nver=1002\r\ncrc=abc\r\n#end\r\n", false, "1002", 0, "", ""},
      {"no crc", "x\r\nver=1002\r\nsize=12\r\n#end\r\n", false, "1002", 12, "", ""},
      {"crc without its line end", "x\r\nver=1\r\nsize=1\r\n#end\r\ncrc=abc", false, "1", 1, "", ""},
      {"LF line ends", "x\nver=1002\nsize=12\ncrc=abc\n#end\n", false, "", 0, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new offer for each row, so the values expected after a failure are its defaults and not
    // leftovers.
    UpdateOffer offer;
    EXPECT_EQ(ParseUpdateDescription(r.text, offer), r.parsed);
    EXPECT_EQ(offer.strVer, r.ver);
    EXPECT_EQ(offer.nSize, r.size);
    EXPECT_EQ(offer.strCrc, r.crc);
    EXPECT_EQ(offer.strSig, r.sig);
  }
}

TEST(UpdateDescription, VersionsAreComparedAsAtoiReadsThem) {
  // The running version of this build is 1001.
  const std::pair<const char*, bool> rows[] = {
      {"1001", false}, {"1002", true},  {"1000", false},       {"  1002", true},       {"1002abc", true},
      {"abc", false},  {"", false},     {"+1002", true},       {"-1002", false},       {"01002", true},
      {"1001.9", false}, {"99999999999999999999", true}, {"\t\n1002", true},
  };
  // The leading number decides: "1001.9" reads as 1001 and is not newer, "1002abc" reads as 1002
  // and is. Text without a number reads as 0, and a number too large for an int still counts as
  // newer instead of wrapping to a negative one.
  for (auto [ver, newer] : rows) EXPECT_EQ(IsNewerVersion(ver), newer ? TRUE : FALSE) << '"' << ver << '"';
  EXPECT_FALSE(IsNewerVersion(nullptr));
  // Numbers below the range stop at INT_MIN.
  EXPECT_EQ(AtoiLike("-99999999999999999999"), INT_MIN);
}

// The CRC one bit at a time, straight from the polynomial.
uint32_t BitwiseCrc32(const std::string& s) {
  // The register starts with all bits set and is inverted at the end, as the standard CRC-32
  // requires.
  uint32_t crc = 0xFFFFFFFFu;
  // The byte must be unsigned: a negative char would be sign-extended and flip the upper 24 bits
  // of the register as well.
  for (unsigned char c : s) {
    crc ^= c;
    // One step for each bit, lowest first: the bit is shifted out, and if it was 1 the reflected
    // polynomial is mixed in.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

TEST(UpdateCrc, StandardCheckValueAndEveryLengthAndAlignment) {
  EXPECT_EQ(CrcText(Crc32("123456789", 9)), "cbf43926");
  EXPECT_EQ(Crc32("", 0), 0u);
  std::string data;
  // 131 is odd, so the low byte runs through all 256 values before it repeats: 7, 138, 13 and so
  // on.
  for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 131 + 7);
  // Eight neighbouring offsets cover each alignment to an 8-byte word. Lengths go up by one as far
  // as 16 and then in growing steps, which keeps the run short.
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t length = 0; offset + length <= data.size(); length += 1 + length / 16) {
      // The slow routine gets a copy, but Crc32 gets a pointer into data itself, because a copy
      // would lose the alignment under test.
      std::string part = data.substr(offset, length);
      ASSERT_EQ(Crc32(data.data() + offset, length), BitwiseCrc32(part)) << offset << "+" << length;
    }
  // The text has no leading zeros: a CRC below 0x10000000 has fewer than eight digits.
  EXPECT_EQ(CrcText(0x0abc1234u), "abc1234");
  // Dropping leading zeros must still leave one digit for zero.
  EXPECT_EQ(CrcText(0), "0");
}

TEST(UpdateRecord, WrittenAndReadBack) {
  UpdateOffer offer{"1002", 4096, "cbf43926", "abcd", "0e1f"};
  const std::string text = FormatCrcRecord(offer);
  // The record opens with CR LF because a field is recognised by the line end before it; the last
  // check below drops that CR LF and the record is refused.
  EXPECT_EQ(text, "\r\nsize=4096\r\ncrc=cbf43926\r\nver=1002\r\nsig=abcd\r\nblake2b=0e1f\r\n");
  UpdateOffer back;
  ASSERT_TRUE(ParseCrcRecord(text, back));
  EXPECT_EQ(back.strVer, "1002");
  EXPECT_EQ(back.nSize, 4096);
  EXPECT_EQ(back.strCrc, "cbf43926");
  EXPECT_EQ(back.strSig, "abcd");
  EXPECT_EQ(back.strDigest, "0e1f");
  // A record of the older form, without version and signature, reads but can never verify.
  ASSERT_TRUE(ParseCrcRecord("\r\nsize=5\r\ncrc=a\r\n", back));
  // back still held "abcd" from the record above, so an empty value shows that a parse does not
  // carry old fields over.
  EXPECT_EQ(back.strSig, "");
  EXPECT_FALSE(ParseCrcRecord("\r\nsize=5\r\n", back));
  EXPECT_FALSE(ParseCrcRecord("size=5\r\ncrc=a\r\n", back));
}

TEST(UpdateSignature, OnlyTheExactSignedReleaseVerifies) {
  Keys release, other;
  // The literal is split after \x7f because the E that follows is a hex digit and would be taken
  // into the escape.
  const std::string exe = std::string("\x7f" "ELF client bytes ") + std::string(5000, 'x');
  // Builds an offer whose size, checksum, signature and digest all belong to the given bytes. The
  // variants below spoil one field each, so a refusal can be put down to that field.
  auto signedOffer = [&](const std::string& ver, const std::string& bytes, const Keys& k) {
    return UpdateOffer{ver, static_cast<int>(bytes.size()), CrcText(Crc32(bytes.data(), bytes.size())),
                       SignUpdate(ver, bytes, k.sec), UpdateDigest(bytes)};
  };
  const UpdateOffer good = signedOffer("1002", exe, release);
  // If the untouched offer failed, the refusals in the table would prove nothing, so the test
  // stops here.
  ASSERT_TRUE(IsVerifiedUpdate(good, exe, release.pubHex));

  std::string changed = exe;
  // Flips one bit and keeps the length, so the size check cannot be what refuses these bytes.
  changed[2500] ^= 1;
  UpdateOffer upper = good;
  for (char& c : upper.strCrc) c = static_cast<char>(std::toupper(c));
  UpdateOffer leadingZero = good;
  // The checksum is compared as text: the same value with a zero in front does not match, although
  // upper case does.
  leadingZero.strCrc = "0" + good.strCrc;
  UpdateOffer wrongCrc = good;
  wrongCrc.strCrc = CrcText(Crc32(exe.data(), exe.size()) ^ 1);
  UpdateOffer wrongSize = good;
  wrongSize.nSize += 1;
  UpdateOffer noSig = good;
  noSig.strSig.clear();
  UpdateOffer garbled = good;
  // The new digit is sure to differ and is still hex, so this row gets past hex decoding and tests
  // the signature itself. The next variant covers text that is not hex.
  garbled.strSig[10] = garbled.strSig[10] == '0' ? '1' : '0';
  UpdateOffer notHex = good;
  notHex.strSig[0] = 'g';
  UpdateOffer replayed = good;  // 1002's bytes and signature offered as 1003
  replayed.strVer = "1003";
  UpdateOffer noDigest = good;
  noDigest.strDigest.clear();
  UpdateOffer upperDigest = good;
  // Unlike the checksum, the digest has to keep its case, because its text is part of what was
  // signed.
  for (char& c : upperDigest.strDigest) c = static_cast<char>(std::toupper(c));

  struct Row {
    const char* name;
    UpdateOffer offer;
    std::string bytes;
    std::string key;
    bool ok;
  };
  // Changed bytes pass only in the row that signs them anew with the release key. With the old
  // signature they fail, whether the offer keeps the old digest or brings one that matches the new
  // bytes. A build key that is empty or two hex digits short verifies nothing, even for the
  // correct offer.
  const Row rows[] = {
      {"as signed", good, exe, release.pubHex, true},
      {"crc in upper case", upper, exe, release.pubHex, true},
      {"crc with a leading zero", leadingZero, exe, release.pubHex, false},
      {"wrong crc", wrongCrc, exe, release.pubHex, false},
      {"wrong size", wrongSize, exe, release.pubHex, false},
      {"truncated", good, exe.substr(0, exe.size() - 1), release.pubHex, false},
      {"one byte changed, crc and size made to match", signedOffer("1002", changed, release), changed, release.pubHex,
       true},
      {"one byte changed", good, changed, release.pubHex, false},
      {"changed bytes with their own crc, old signature",
       UpdateOffer{"1002", good.nSize, CrcText(Crc32(changed.data(), changed.size())), good.strSig, good.strDigest},
       changed, release.pubHex, false},
      {"changed bytes with their own crc and digest, old signature",
       UpdateOffer{"1002", good.nSize, CrcText(Crc32(changed.data(), changed.size())), good.strSig,
                   UpdateDigest(changed)},
       changed, release.pubHex, false},
      {"no digest", noDigest, exe, release.pubHex, false},
      {"digest in upper case, which was not signed", upperDigest, exe, release.pubHex, false},
      {"no signature", noSig, exe, release.pubHex, false},
      {"garbled signature", garbled, exe, release.pubHex, false},
      {"signature not hex", notHex, exe, release.pubHex, false},
      {"signed with another key", signedOffer("1002", exe, other), exe, release.pubHex, false},
      {"replayed as a newer version", replayed, exe, release.pubHex, false},
      {"build without a key", good, exe, "", false},
      {"malformed build key", good, exe, release.pubHex.substr(2), false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsVerifiedUpdate(r.offer, r.bytes, r.key), r.ok) << r.name;
}

TEST(UpdateSignature, ReleaseToolWritesADescriptionTheClientAccepts) {
  Keys release;
  const std::string exe(3000, 'e');
  const std::string text = DescribeRelease(exe, "1002", release.sec);
  UpdateOffer offer;
  ASSERT_TRUE(ParseUpdateDescription(text, offer)) << text;
  EXPECT_EQ(offer.strVer, "1002");
  EXPECT_EQ(offer.nSize, 3000);
  EXPECT_EQ(offer.strDigest, UpdateDigest(exe));
  EXPECT_TRUE(IsVerifiedUpdate(offer, exe, release.pubHex));
  // A key that cannot sign yields an empty text, not a description without a signature.
  EXPECT_EQ(DescribeRelease(exe, "1002", "short key"), "");
}

// The description is checked before the download: every field the client acts on is signed.
TEST(UpdateSignature, TheDescriptionAloneIsCheckedBeforeAnyDownload) {
  Keys release;
  const std::string exe(3000, 'e');
  UpdateOffer good;
  ASSERT_TRUE(ParseUpdateDescription(DescribeRelease(exe, "1002", release.sec), good));
  // No executable is passed: the signature covers the version, size and digest, so these can be
  // checked before any bytes have arrived.
  EXPECT_TRUE(IsSignedOffer(good, release.pubHex));
  // Each copy alters one field and keeps the original signature.
  UpdateOffer forgedSize = good, forgedVer = good, forgedDigest = good, shortDigest = good;
  forgedSize.nSize = 268435456;
  forgedVer.strVer = "1003";
  forgedDigest.strDigest = UpdateDigest("something else");
  shortDigest.strDigest.resize(62);
  for (const UpdateOffer& o : {forgedSize, forgedVer, forgedDigest, shortDigest})
    EXPECT_FALSE(IsSignedOffer(o, release.pubHex)) << o.strVer << " " << o.nSize << " " << o.strDigest;
}

TEST(UpdateRecord, AFailedReplacementBlocksThatVersionForADay) {
  const long long t = 1'800'000'000;
  // The reason contains a line end on purpose. Written as it is, it would start a new line in a
  // format where each line is a field, so CR and LF each become a blank, which gives the two
  // blanks expected below.
  FailedUpdate failed{"1002", t, "No space left\r\non device"};
  const std::string text = FormatFailedUpdate(failed);
  EXPECT_EQ(text, "\r\nver=1002\r\ntime=1800000000\r\nwhy=No space left  on device\r\n");
  FailedUpdate back;
  ASSERT_TRUE(ParseFailedUpdate(text, back));
  EXPECT_EQ(back.strVer, "1002");
  EXPECT_EQ(back.nTime, t);
  // A time that is not a number is refused like a missing one; read as 0, it would put the failure
  // far in the past and lift the block.
  EXPECT_FALSE(ParseFailedUpdate("\r\nver=1002\r\ntime=soon\r\n", back));
  EXPECT_FALSE(ParseFailedUpdate("\r\nver=1002\r\n", back));
  // The block ends exactly 86400 seconds after the failure: one second earlier is still too soon.
  // It covers only the version that failed, so 1003 is due at once. A clock set back by a minute
  // keeps the block, but one set back by a whole day lifts it, so a wrong clock cannot hold an
  // update off for long.
  const struct {
    const char* ver;
    long long now;
    bool due;
  } rows[] = {
      {"1002", t, false},          {"1002", t + 86399, false}, {"1002", t + 86400, true},
      {"1003", t, true},           {"1002", t - 60, false},    {"1002", t - 86400, true},
  };
  // The message prints the offset from the failure, which is easier to match with a row than the
  // absolute time.
  for (const auto& r : rows) EXPECT_EQ(IsUpdateRetryDue(failed, r.ver, r.now), r.due) << r.ver << " " << r.now - t;
}

}  // namespace
