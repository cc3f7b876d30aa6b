// The web server of `course serve`: HTTP/1.1 and WebSocket on one port (Boost.Beast). It
// serves the page, signs learners in and out, hands each learner their printouts, and joins
// a learner's page to their running session over a WebSocket.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/accounts.h"
#include "server/catalogue.h"
#include "server/course_run.h"
#include "server/learner_session.h"
#include "server/storage.h"

namespace server {

struct ServerSettings {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port (tests)
    CourseRunSettings course;
    // The courses learners choose among (empty: the one course of `course`).
    Catalogue catalogue;
    SessionSettings session;
    // A client that sends no complete request in this time is cut off.
    std::chrono::milliseconds request_time_out = std::chrono::seconds(15);
    // A page's connection is pinged when it has been quiet for half of this, and closed when
    // nothing at all has come from the page for this long.
    std::chrono::milliseconds page_time_out = std::chrono::seconds(20);
    // How often an open page connection's sign-in is looked at again; a connection whose
    // sign-in has ended is closed.
    std::chrono::milliseconds sign_in_recheck = std::chrono::seconds(5);
    // The most bytes waiting to be sent to one page; a page that reads no further is cut off
    // (its session goes on, and a new connection gets the whole screen).
    std::size_t most_waiting_bytes = 4 << 20;
    // The server is reached through a TLS proxy: cookies are Secure, the page's origin is
    // https, and the client's address is the last one in X-Forwarded-For.
    bool behind_tls_proxy = false;
    HashStrength hash_strength = HashStrength::interactive;  // for dummy checks
    SignInThrottle::Clock clock = std::chrono::steady_clock::now;
    // When sign-ins expire, and the clock they are measured by.
    SignInSettings sign_in;
    SignIns::Clock wall_clock = std::chrono::system_clock::now;
    // This server among those on one database (random when empty): the name it holds the
    // sessions it runs under.
    std::string instance;
    // How often a running session tells the database that this server still runs it; a
    // session that another server has taken ends at the next of these, if not at a save.
    std::chrono::milliseconds lease_heartbeat = std::chrono::seconds(2);
    int io_threads = 2;
    // Makes the run of a learner's session (default: the course through the driver, the one
    // the learner chose).
    std::function<SessionRun(std::int64_t learner)> make_run;
};

class WebServer {
  public:
    WebServer(Storage& storage, ServerSettings settings);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address; throws std::runtime_error saying why it cannot.
    void start();
    unsigned short port() const;
    // Serves until stop() (from any thread, or a signal when `stop_on_signals`).
    void run(bool stop_on_signals = false);
    void stop();

    // How many learners' sessions are running (tests).
    std::size_t running_sessions() const;

    struct Impl;  // the server's insides (web_server.cpp)

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
