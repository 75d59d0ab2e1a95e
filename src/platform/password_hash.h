#pragma once

#include <QString>

// Salted slow password hashes (libsodium's crypto_pwhash, Argon2id), stored
// as the self-describing text that crypto_pwhash_str writes ("$argon2id$...").
namespace platform
{

// The hash of the password, with a fresh salt; empty when hashing failed
// (out of memory).
QString hashPassword(const QString& password);

// True when the password matches the stored hash. A text that is not such a
// hash never matches.
bool verifyPassword(const QString& storedHash, const QString& password);

// True when the stored hash was made with weaker limits than the current ones
// (or is no hash at all), so it should be replaced after the next good login.
bool passwordNeedsRehash(const QString& storedHash);

// True when the text has the form of a stored hash.
bool isPasswordHash(const QString& text);

// Why no password can be hashed or checked (libsodium cannot be loaded), in Persian; empty when
// they can.
QString passwordLibraryError();

} // namespace platform
