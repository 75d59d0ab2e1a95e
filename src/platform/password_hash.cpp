/*
 * Hashes and checks passwords through libsodium, which is opened on first use and reached through
 * a table of function pointers. Each public function first makes sure that the table is there and
 * gives a fixed answer when it is not. Stored text passes through hashBytes before libsodium sees
 * it, and passwords are held as UTF-8 in a wrapper that wipes them.
 */
#include "platform/password_hash.h"

#include "platform/on_demand_library.h"

#include <QByteArray>
#include <sodium.h>

namespace platform
{
namespace
{

// These limits serve both for making a hash and for judging a stored one, so changing them makes
// passwordNeedsRehash report the existing hashes.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The few calls made of libsodium, which is loaded when a password is first hashed or checked
// (see on_demand_library.h).
struct Sodium {
    decltype(&::sodium_init) sodium_init;
    decltype(&::sodium_memzero) sodium_memzero;
    decltype(&::crypto_pwhash_str) crypto_pwhash_str;
    decltype(&::crypto_pwhash_str_verify) crypto_pwhash_str_verify;
    decltype(&::crypto_pwhash_str_needs_rehash) crypto_pwhash_str_needs_rehash;
};

const Sodium* loadSodium()
{
    void* lib = openLibrary("libsodium.so.23");
    if (!lib) return nullptr;
    // Static because the returned pointer is kept for the rest of the program.
    static Sodium l;
    const bool ok =
        resolveSymbol(lib, "sodium_init", &l.sodium_init) &&
        resolveSymbol(lib, "sodium_memzero", &l.sodium_memzero) &&
        resolveSymbol(lib, "crypto_pwhash_str", &l.crypto_pwhash_str) &&
        resolveSymbol(lib, "crypto_pwhash_str_verify", &l.crypto_pwhash_str_verify) &&
        resolveSymbol(lib, "crypto_pwhash_str_needs_rehash", &l.crypto_pwhash_str_needs_rehash);
    // sodium_init gives 0 on success, 1 when it was initialised before and -1 on failure, so both
    // 0 and 1 are accepted.
    return ok && l.sodium_init() >= 0 ? &l : nullptr;
}

// The library once loaded and initialised, else nullptr.
const Sodium* sodium()
{
    // Runs the load once, even with several threads calling; a failure is remembered too and not
    // tried again until the program restarts.
    static const Sodium* const loaded = loadSodium();
    return loaded;
}

bool ensureSodium()
{
    return sodium() != nullptr;
}

// Wipes the UTF-8 copy of a password when it goes out of scope.
struct SecretBytes {
    QByteArray bytes;
    explicit SecretBytes(const QString& s) : bytes(s.toUtf8()) {}
    // Calls through sodium() without a null check, so a SecretBytes may only be made after
    // ensureSodium has succeeded. The bytes must not be shared with another QByteArray either:
    // data() would detach, and the wipe would hit the new copy alone.
    ~SecretBytes() { sodium()->sodium_memzero(bytes.data(), size_t(bytes.size())); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
};

// The stored text as the NUL-terminated string libsodium reads, or empty when
// it cannot be a hash.
QByteArray hashBytes(const QString& storedHash)
{
    const QByteArray bytes = storedHash.toLatin1();
    // crypto_pwhash_STRBYTES counts the closing NUL, so a text of that length is already too long.
    if (bytes.isEmpty() || bytes.size() >= qsizetype(crypto_pwhash_STRBYTES) ||
        !storedHash.startsWith(QLatin1String("$argon2")))
        return {};
    return bytes;
}

} // namespace

QString hashPassword(const QString& password)
{
    if (!ensureSodium()) return {};
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (sodium()->crypto_pwhash_str(out, secret.bytes.constData(),
                                    static_cast<unsigned long long>(secret.bytes.size()), kOpsLimit,
                                    kMemLimit) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& storedHash, const QString& password)
{
    if (!ensureSodium()) return false;
    const QByteArray hash = hashBytes(storedHash);
    if (hash.isEmpty()) return false;
    const SecretBytes secret(password);
    return sodium()->crypto_pwhash_str_verify(
               hash.constData(), secret.bytes.constData(),
               static_cast<unsigned long long>(secret.bytes.size())) == 0;
}

bool passwordNeedsRehash(const QString& storedHash)
{
    if (!ensureSodium()) return true;
    const QByteArray hash = hashBytes(storedHash);
    if (hash.isEmpty()) return true;
    // Gives 0 for matching limits, 1 for different ones and -1 for a malformed hash; the last two
    // both ask for a new hash.
    return sodium()->crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
}

bool isPasswordHash(const QString& text)
{
    // Accepts 0 and 1 here, since a hash with other limits is still a hash. The shape is tested
    // first, so ordinary text does not cause the library to be loaded.
    return !hashBytes(text).isEmpty() && ensureSodium() &&
           sodium()->crypto_pwhash_str_needs_rehash(hashBytes(text).constData(), kOpsLimit,
                                                    kMemLimit) >= 0;
}

QString passwordLibraryError()
{
    return ensureSodium() ? QString()
                          : QStringLiteral("کتابخانه رمزنگاري کلمه عبور (libsodium) بار نشد");
}

} // namespace platform
