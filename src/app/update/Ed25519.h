#pragma once

#include <QByteArray>

// Detached Ed25519 signatures (libsodium): what makes downloaded update files trustworthy.
namespace Ed25519 {

constexpr int publicKeyBytes = 32;
constexpr int signatureBytes = 64;

// True only when `signature` is a valid signature of `message` by the holder of `publicKey`; a key or a
// signature of the wrong size is no match.
bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

}  // namespace Ed25519
