#include "platform/password_hash.h"

#include <QByteArray>
#include <mutex>
#include <sodium.h>

namespace platform
{
namespace
{

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool ensureSodium()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// Wipes the UTF-8 copy of a password when it goes out of scope.
struct SecretBytes {
    QByteArray bytes;
    explicit SecretBytes(const QString& s) : bytes(s.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
};

// The stored text as the NUL-terminated string libsodium reads, or empty when
// it cannot be a hash.
QByteArray hashBytes(const QString& storedHash)
{
    const QByteArray bytes = storedHash.toLatin1();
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
    if (crypto_pwhash_str(out, secret.bytes.constData(),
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
    return crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(),
                                    static_cast<unsigned long long>(secret.bytes.size())) == 0;
}

bool passwordNeedsRehash(const QString& storedHash)
{
    if (!ensureSodium()) return true;
    const QByteArray hash = hashBytes(storedHash);
    if (hash.isEmpty()) return true;
    return crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
}

bool isPasswordHash(const QString& text)
{
    return !hashBytes(text).isEmpty() && ensureSodium() &&
           crypto_pwhash_str_needs_rehash(hashBytes(text).constData(), kOpsLimit, kMemLimit) >= 0;
}

} // namespace platform
