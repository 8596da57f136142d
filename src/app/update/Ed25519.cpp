/*
 * Checks one detached Ed25519 signature with libsodium, initialising the library on first use.
 * Sizes are checked before the call, so libsodium is never handed a short key or signature.
 */
#include "app/update/Ed25519.h"

#include <sodium.h>

#include <stdexcept>

namespace Ed25519 {

// Ties the header's sizes to libsodium's, so a mismatch fails the build.
static_assert(publicKeyBytes == crypto_sign_PUBLICKEYBYTES && signatureBytes == crypto_sign_BYTES);

bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    // A function-local static: sodium_init runs once, even with concurrent first calls. A failure
    // is thrown on that call and on every later one.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
    if (signature.size() != signatureBytes || publicKey.size() != publicKeyBytes) return false;
    // libsodium returns 0 only for a valid signature.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}  // namespace Ed25519
