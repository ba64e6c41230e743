// Base64 (RFC 4648 alphabet) for the HTTP proxy's Basic credentials. Encoding has two forms: a
// text form that breaks lines with CR LF after every 72 characters, and a byte-block form without
// breaks. Decoding skips TAB, LF, CR and space and stops at the first "=".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

class CBase64Codec {
 public:
  CBase64Codec();
  virtual ~CBase64Codec() = default;

  // Builds the decoding table: 0..63 for the alphabet, 254 for the skipped characters,
  // 255 for everything else.
  virtual void BuildDecodeTable();
  // Decoding: TRUE with the bytes when an "=" ends the input (a group of two characters and
  // "==" gives one byte, three and "=" two); FALSE with no bytes for a byte outside the alphabet
  // or input that ends inside a group; input that ends exactly at a group boundary without "="
  // gives the bytes and FALSE.
  virtual BOOL Decode(const std::string& text, std::vector<uint8_t>& out);
  virtual BOOL Decode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);
  // Text form: CR LF after each full group that brings the count to a multiple of 72.
  virtual void Encode(const std::vector<uint8_t>& in, std::string& out);
  // Byte-block form: no line breaks.
  virtual void Encode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

 private:
  BOOL DecodeBytes(const uint8_t* p, size_t n, std::vector<uint8_t>& out);
  void EncodeBytes(const uint8_t* p, size_t n, bool lineBreaks, std::string& out);

  static constexpr uint8_t kSkip = 254;
  static constexpr uint8_t kBad = 255;
  // Entry 0 is 0 until the table is built (a NUL byte is never part of the alphabet).
  uint8_t m_decode[256] = {};
};
