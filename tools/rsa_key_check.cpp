// The checks behind `ydr rsa`'s refusal of a key.
//
// An exponent of 1 leaves every block as it was: "encryption" writes the padded plaintext
// out. An exponent of 0 maps everything to 1, and an even one has no inverse modulo
// lambda(n) (p - 1 and q - 1 are even), so nothing encrypted with it decrypts. A modulus
// below 512 bits is factored in minutes, and an even one at once; one above 16384 bits
// libcrypto will not operate on. None of these fail in the library's exports in a way the
// command could tell from bad padding, so they are looked at before the key is used.
#include "tools/rsa_key_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace ydr::tool {
namespace {

using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

Number Parameter(const EVP_PKEY *key, const char *name) {
  BIGNUM *value = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &value) != 1) value = nullptr;
  return Number(value, BN_free);
}

}  // namespace

std::string UnusableRsaKeyReason(const EVP_PKEY *key) {
  const Number n = Parameter(key, OSSL_PKEY_PARAM_RSA_N);
  const Number e = Parameter(key, OSSL_PKEY_PARAM_RSA_E);
  if (n == nullptr || e == nullptr) return "it has no modulus or no public exponent";
  const int bits = BN_num_bits(n.get());
  if (bits < kMinModulusBits) {
    return "the modulus has " + std::to_string(bits) + " bits; at least " + std::to_string(kMinModulusBits) +
           " are needed";
  }
  if (bits > kMaxModulusBits) {
    return "the modulus has " + std::to_string(bits) + " bits; at most " + std::to_string(kMaxModulusBits) +
           " are taken";
  }
  if (!BN_is_odd(n.get())) return "the modulus is even";
  if (BN_is_zero(e.get()) || BN_is_one(e.get())) {
    return std::string("the public exponent is ") + (BN_is_zero(e.get()) ? "0" : "1") +
           "; it must be odd and at least 3";
  }
  if (!BN_is_odd(e.get())) return "the public exponent is even; it must be odd and at least 3";
  return std::string();
}

bool IsPassphraseProtectedPem(const std::vector<unsigned char> &bytes) {
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
         (text.find("-----BEGIN RSA PRIVATE KEY-----") != std::string_view::npos &&
          text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos);
}

}  // namespace ydr::tool
