// Ed25519 signatures and a cryptographic digest, for checking that a downloaded program comes
// from the holder of the release key. Keys, signatures and digests are raw bytes in strings.
// Toolkit-free header; platform/crypto/signature.cpp implements it over libsodium.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace Signature {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;
constexpr size_t kSignatureBytes = 64;
constexpr size_t kDigestBytes = 32;

// A fresh key pair from the system's random source; false when the library cannot start.
bool MakeKeyPair(std::string& publicKey, std::string& secretKey);
// The public key that belongs to a secret key, worked out from its first half (the seed) alone;
// "" for a key of the wrong length. A secret key carries its public half as its second half,
// and signs with that copy: a key whose copy differs from this value makes signatures that
// nobody's public key accepts.
std::string PublicKeyOf(std::string_view secretKey);
// The detached signature of `message`, or "" for a secret key of the wrong length.
std::string Sign(std::string_view message, std::string_view secretKey);
// True only when `signature` is a valid signature of `message` by the holder of `publicKey`;
// a key or signature of the wrong length is simply not valid.
bool Verify(std::string_view message, std::string_view signature, std::string_view publicKey);
// A 32-byte BLAKE2b digest of `bytes`.
std::string Digest(std::string_view bytes);

}  // namespace Signature
