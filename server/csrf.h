// The token that every state-changing request (every POST but the sign-in) carries beside the
// sign-in cookie. It is worked out from the session token itself (a keyed BLAKE2b hash of
// it), so it is tied to that one sign-in, any server that knows the cookie knows the token,
// and nothing more is kept. Another site's page can make the browser send the cookie but
// cannot read the token; and the session token cannot be worked back out of it.
#pragma once

#include <string>
#include <string_view>

namespace server {

// The request token of the sign-in with this session token: 64 hex digits.
std::string request_token(std::string_view session_token);

// True when `given` is the request token of that sign-in; compared in constant time.
bool request_token_matches(std::string_view session_token, std::string_view given);

}  // namespace server
