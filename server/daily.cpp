/*
 * Obtains the daily secret at start and derives each day's seed from it. loadDailySecret picks one
 * source and reads, checks or creates the secret; the resulting string is what DailySeeds uses as
 * its HMAC key. Seeds depend on nothing but that key and the date, so a changed secret changes
 * every seed.
 */
#include "server/daily.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server/crypto.hpp"

namespace gemwood::server {
namespace {

constexpr std::size_t kMinSecretBytes = 16;
constexpr std::size_t kGeneratedSecretBytes = 32;
constexpr std::size_t kMaxSecretFileBytes = 4096;

// Strips line ends only, so that a file saved with a final newline gives the same key as the bare
// text. Trailing spaces stay part of the secret.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string checked(std::string secret, const std::string& from) {
    secret = trimmed(std::move(secret));
    // Measured after trimming, so line ends at the end do not count toward the minimum.
    if (secret.size() < kMinSecretBytes)
        throw SecretError("the daily secret from " + from + " is shorter than " + std::to_string(kMinSecretBytes) + " bytes");
    return secret;
}

std::string readSecretFile(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw SecretError("cannot read the daily secret file " + file.string() + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw SecretError("the daily secret file " + file.string() + " is not a regular file");
    // Any permission bit for group or others is refused, not just reading: 0640 and 0620 fail,
    // 0600 and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw SecretError("the daily secret file " + file.string() + " may be read by others: chmod 600 it");
    if (static_cast<std::size_t>(st.st_size) > kMaxSecretFileBytes)
        throw SecretError("the daily secret file " + file.string() + " is larger than a secret");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // This catches a file that did not open. An empty one gets past it and is refused by checked()
    // as too short.
    if (!in) throw SecretError("cannot read the daily secret file " + file.string());
    return checked(text.str(), file.string());
}

// Writes a new secret that only its owner may read; never replaces one that is there.
std::string generateSecretFile(const std::filesystem::path& file) {
    // The secret is the 64-character hexadecimal text itself, not the 32 bytes behind it, so the
    // value returned now equals what readSecretFile gives at the next start.
    const std::string secret = toHex(randomBytes(kGeneratedSecretBytes));
    // O_EXCL makes the open fail if anything has the name already, so two servers starting
    // together cannot overwrite each other's secret.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw SecretError("cannot make the daily secret file " + file.string() + ": " + std::strerror(errno));
    const std::string text = secret + "\n";
    // A short write counts as a failure too, and fsync comes before success is reported, since
    // seeds will depend on this text.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        // A partial file left behind would be read as the secret at the next start.
        std::filesystem::remove(file);
        throw SecretError("cannot write the daily secret file " + file.string());
    }
    return secret;
}

}  // namespace

std::string loadDailySecret(const std::filesystem::path& secretFile, const std::string& environmentValue,
                            const std::filesystem::path& generatedBeside) {
    // A source that is given but unusable throws; it never falls through to the next one.
    if (!secretFile.empty()) return readSecretFile(secretFile);
    if (!environmentValue.empty()) return checked(environmentValue, "GEMWOOD_DAILY_SECRET");
    if (generatedBeside.empty())
        throw SecretError(
            "a PostgreSQL database needs the daily secret that all its servers share: give --secret-file FILE or set "
            "GEMWOOD_DAILY_SECRET");
    std::filesystem::path file = generatedBeside;
    // Appends to the name itself, where /= would add a path component: "a.db" becomes
    // "a.db.secret".
    file += ".secret";
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and ends in a
    // read error instead of a new secret.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return readSecretFile(file);
    return generateSecretFile(file);
}

std::uint32_t DailySeeds::seedOf(std::int64_t daily) const {
    // The text is part of the derivation: daily 1 signs "gemwood daily 2026-12-01", and another
    // wording or date format would change every seed.
    const Digest mac = hmacSha256(secret_, "gemwood daily " + dateText(dayOfDaily(daily)));
    // Big-endian whatever the machine: bytes 01 02 03 04 give 0x01020304. The casts keep the shift
    // by 24 out of a signed int.
    return static_cast<std::uint32_t>(mac[0]) << 24 | static_cast<std::uint32_t>(mac[1]) << 16 |
           static_cast<std::uint32_t>(mac[2]) << 8 | mac[3];
}

}  // namespace gemwood::server
