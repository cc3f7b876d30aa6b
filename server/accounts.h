// Sign-in: passwords kept only as argon2id hashes, session tokens of 256 random bits, and the
// slowing of failed sign-ins per learner name and per address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/storage.h"

namespace server {

// How much work a password hash takes. `interactive` is libsodium's choice for sign-ins;
// `minimum` is for tests, which hash many passwords.
enum class HashStrength { interactive, minimum };

// A new password for a learner: 20 characters from an alphabet without look-alikes (about
// 100 bits), shown once and then kept only as its hash.
std::string new_password();

// The argon2id hash of a password in libsodium's string form (algorithm, settings, salt).
std::string hash_password(const std::string& password, HashStrength strength);
bool password_matches(const std::string& hash, const std::string& password);

// A session token: 256 random bits as 64 hex digits. Only its hash is kept by the server.
std::string new_session_token();
// The hash under which a token is kept (BLAKE2b, hex).
std::string token_key(const std::string& token);

// Slows failed sign-ins: after `free_attempts` failures in a row, each further failure for the
// same name, or from the same address, doubles the wait before the next attempt counts (one
// second first, at most `longest_wait`). While a wait runs, attempts are refused without
// looking at the password. A success clears the name's count (not the address's).
class SignInThrottle {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit SignInThrottle(Clock clock = std::chrono::steady_clock::now, int free_attempts = 3,
                            std::chrono::seconds longest_wait = std::chrono::seconds(300));

    // How long the caller must still wait before an attempt for this name from this address
    // counts; zero when it may go ahead.
    std::chrono::milliseconds wait_before(const std::string& name, const std::string& address);
    void failed(const std::string& name, const std::string& address);
    void succeeded(const std::string& name);

  private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point next_allowed{};
    };
    void note_failure(std::unordered_map<std::string, Record>& table, const std::string& key);
    std::chrono::milliseconds remaining(const std::unordered_map<std::string, Record>& table,
                                        const std::string& key) const;

    Clock clock_;
    int free_attempts_;
    std::chrono::seconds longest_wait_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> by_name_, by_address_;
};

// Signed-in learners, kept in the database by the hash of their token (never the token), so
// that every server on one database honours a cookie and a restarted server keeps its learners
// signed in. A sign-in carries a stamp of the password it was made with, so that a new
// password ends the sign-ins made with the old one.
struct SignIn {
    std::int64_t learner = 0;
    std::string credential;
};

struct SignInSettings {
    // A sign-in not used for this long ends...
    std::chrono::seconds idle_expiry = std::chrono::hours(12);
    // ...and every sign-in ends this long after it was made, used or not.
    std::chrono::seconds absolute_expiry = std::chrono::hours(24 * 7);
    // Last use is written at most this often (a page's requests would otherwise write often).
    std::chrono::seconds touch_interval = std::chrono::seconds(60);
};

class SignIns {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    SignIns(Storage& storage, SignInSettings settings = {},
            Clock clock = std::chrono::system_clock::now);

    // A new token for the learner (returned once, kept only as its hash).
    std::string add(std::int64_t learner, std::string credential);
    // The sign-in of a token, when it is there and has not expired (an expired one is removed).
    std::optional<SignIn> find(const std::string& token);
    void remove(const std::string& token);

  private:
    Storage& storage_;
    const SignInSettings settings_;
    Clock clock_;
};

}  // namespace server
