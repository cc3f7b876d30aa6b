/*
 * Makes passwords and session tokens, hashes them for storage, slows repeated sign-in failures and
 * keeps sign-ins in the database under two expiry limits. The caller gets the token itself while
 * Storage gets its token_key, so add, find and remove must derive that key the same way. The
 * throttle lives in memory behind one mutex; its caller asks wait_before first and then reports
 * failed or succeeded. Sign-in times are compared as text, so utc_text must give strings that sort
 * in time order.
 */
#include "server/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "server/storage.h"

namespace server {
namespace {

// sodium_init may be called again and then returns 1, so only a negative result is a failure.
void start_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("the crypto library (libsodium) cannot start");
}

// The most names and addresses the throttle remembers; the oldest waits go first beyond that.
constexpr std::size_t kMostRecords = 10000;

}  // namespace

std::string new_password() {
    start_sodium();
    // No 0/O, 1/l/I: easy to read out and to type.
    static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // sizeof counts the closing null character, so 1 comes off. That leaves 56 characters, and 20
    // even draws from them give about 116 bits.
    constexpr std::uint32_t size = sizeof alphabet - 1;
    std::string password;
    for (int i = 0; i < 20; ++i) password += alphabet[randombytes_uniform(size)];
    return password;
}

std::string hash_password(const std::string& password, HashStrength strength) {
    start_sodium();
    const unsigned long long ops = strength == HashStrength::interactive
                                       ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                       : crypto_pwhash_OPSLIMIT_MIN;
    const std::size_t memory = strength == HashStrength::interactive
                                   ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                   : crypto_pwhash_MEMLIMIT_MIN;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), ops, memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return hash;
}

bool password_matches(const std::string& hash, const std::string& password) {
    start_sodium();
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string new_session_token() { return random_hex(32); }

std::string token_key(const std::string& token) {
    start_sodium();
    unsigned char digest[32];
    // No key or salt goes in, because a token is looked up by this text and must give the same one
    // again. The 32 bytes become 64 hex digits and a closing null, hence 65 below.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

SignInThrottle::SignInThrottle(Clock clock, int free_attempts, std::chrono::seconds longest_wait)
    : clock_(std::move(clock)), free_attempts_(free_attempts), longest_wait_(longest_wait) {}

// The caller must hold mutex_. The result is rounded up, so a wait with 0.4 ms to run gives 1 ms
// and not zero.
std::chrono::milliseconds SignInThrottle::remaining(
    const std::unordered_map<std::string, Record>& table, const std::string& key) const {
    auto it = table.find(key);
    if (it == table.end()) return std::chrono::milliseconds(0);
    const auto left = it->second.next_allowed - clock_();
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(left));
}

std::chrono::milliseconds SignInThrottle::wait_before(const std::string& name,
                                                      const std::string& address) {
    std::lock_guard lock(mutex_);
    return std::max(remaining(by_name_, name), remaining(by_address_, address));
}

void SignInThrottle::note_failure(std::unordered_map<std::string, Record>& table,
                                  const std::string& key) {
    // A new key in a full table pushes out the record whose next_allowed is earliest; records
    // still within the free attempts hold the clock's epoch there. A key already in the table
    // needs no room, so nothing is dropped for it.
    if (table.size() >= kMostRecords && !table.contains(key)) {
        auto oldest =
            std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                return a.second.next_allowed < b.second.next_allowed;
            });
        table.erase(oldest);
    }
    Record& record = table[key];
    ++record.failures;
    // With 3 free attempts, failure 4 brings a wait of 1 s, failure 5 of 2 s and failure 12 of 256
    // s; failure 13 would bring 512 s and is held to 300 s. The exponent stops at 20 so that a
    // long row of failures cannot overflow the shift.
    const int over = record.failures - free_attempts_;
    if (over <= 0) return;
    const auto wait = std::min<std::chrono::seconds>(
        longest_wait_, std::chrono::seconds(1LL << std::min(over - 1, 20)));
    record.next_allowed = clock_() + wait;
}

void SignInThrottle::failed(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    note_failure(by_name_, name);
    note_failure(by_address_, address);
}

void SignInThrottle::succeeded(const std::string& name) {
    std::lock_guard lock(mutex_);
    // The address keeps its count, so one good sign-in does not clear the failures made from there
    // for other names.
    by_name_.erase(name);
}

SignIns::SignIns(Storage& storage, SignInSettings settings, Clock clock)
    : storage_(storage), settings_(settings), clock_(std::move(clock)) {}

std::string SignIns::add(std::int64_t learner, std::string credential) {
    const auto now = clock_();
    const std::string stamp = utc_text(now);
    // Sign-ins that have expired go when a new one comes, so the table keeps only live ones.
    storage_.remove_sign_ins_before(utc_text(now - settings_.idle_expiry),
                                    utc_text(now - settings_.absolute_expiry));
    std::string token = new_session_token();
    storage_.add_sign_in(token_key(token),
                         StoredSignIn{learner, std::move(credential), stamp, stamp});
    return token;
}

std::optional<SignIn> SignIns::find(const std::string& token) {
    if (token.size() != 64) return std::nullopt;
    const std::string key = token_key(token);
    const auto stored = storage_.sign_in(key);
    if (!stored) return std::nullopt;
    const auto now = clock_();
    if (stored->last_used < utc_text(now - settings_.idle_expiry) ||
        stored->created < utc_text(now - settings_.absolute_expiry)) {
        storage_.remove_sign_in(key);
        return std::nullopt;
    }
    // The stored time may lag behind the real last use: with 60 s, a request 40 s after the last
    // written use writes nothing. The idle limit runs from the written time.
    if (stored->last_used < utc_text(now - settings_.touch_interval))
        storage_.touch_sign_in(key, utc_text(now));
    // The credential is handed back as stored; nothing here compares it with the learner's current
    // password.
    return SignIn{stored->learner, stored->credential};
}

void SignIns::remove(const std::string& token) { storage_.remove_sign_in(token_key(token)); }

}  // namespace server
