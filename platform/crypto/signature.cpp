/*
 * Makes and checks detached Ed25519 signatures and BLAKE2b digests with libsodium, holding keys,
 * signatures and digests as raw bytes in strings. The public functions go through Ready() before
 * they call libsodium, so it is initialised by then. Failure comes back as false or an empty
 * string.
 */
#include "platform/signature.h"

#include <sodium.h>

namespace Signature {
namespace {

bool Ready() {
  // sodium_init is safe to call from several threads and more than once; -1 means unusable.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

bool MakeKeyPair(std::string& publicKey, std::string& secretKey) {
  if (!Ready()) return false;
  publicKey.assign(crypto_sign_PUBLICKEYBYTES, '\0');
  secretKey.assign(crypto_sign_SECRETKEYBYTES, '\0');
  return crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data())) == 0;
}

// A libsodium secret key begins with its 32-byte seed, so generating a key pair from that start
// again yields the matching public key. The second copy of the secret key made on the way is wiped
// before returning.
std::string PublicKeyOf(std::string_view secretKey) {
  if (!Ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return "";
  std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
  std::string derived(crypto_sign_SECRETKEYBYTES, '\0');
  int rc = crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                                    reinterpret_cast<unsigned char*>(derived.data()), Bytes(secretKey));
  sodium_memzero(derived.data(), derived.size());
  return rc == 0 ? publicKey : "";
}

std::string Sign(std::string_view message, std::string_view secretKey) {
  if (!Ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return "";
  std::string sig(crypto_sign_BYTES, '\0');
  if (crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, Bytes(message), message.size(),
                           Bytes(secretKey)) != 0)
    return "";
  return sig;
}

// libsodium takes the signature and the key as bare pointers of fixed length, so both sizes must
// be tested first: a shorter view would be read past its end.
bool Verify(std::string_view message, std::string_view signature, std::string_view publicKey) {
  if (!Ready() || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
    return false;
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(), Bytes(publicKey)) == 0;
}

std::string Digest(std::string_view bytes) {
  // The digest is unkeyed, and its length must stay within libsodium's limits.
  static_assert(kDigestBytes >= crypto_generichash_BYTES_MIN && kDigestBytes <= crypto_generichash_BYTES_MAX);
  std::string out(kDigestBytes, '\0');
  if (!Ready()) return "";
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(), Bytes(bytes), bytes.size(), nullptr, 0);
  return out;
}

}  // namespace Signature
