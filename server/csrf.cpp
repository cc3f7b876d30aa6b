#include "server/csrf.h"

#include <sodium.h>

#include <stdexcept>

namespace server {
namespace {

// The key of the hash: it keeps request tokens apart from every other hash of a session token
// (the one under which sign-ins are kept is unkeyed).
constexpr char kKey[] = "course: request token of a sign-in";

}  // namespace

std::string request_token(std::string_view session_token) {
    if (sodium_init() < 0) throw std::runtime_error("the crypto library (libsodium) cannot start");
    unsigned char digest[32];
    crypto_generichash(
        digest, sizeof digest, reinterpret_cast<const unsigned char*>(session_token.data()),
        session_token.size(), reinterpret_cast<const unsigned char*>(kKey), sizeof kKey - 1);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool request_token_matches(std::string_view session_token, std::string_view given) {
    if (session_token.empty()) return false;
    const std::string expected = request_token(session_token);
    // The length is no secret (always 64); the digits are compared in constant time.
    if (given.size() != expected.size()) return false;
    return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace server
