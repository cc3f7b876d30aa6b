// One learner's run of the course in the browser: its own machine and course state on its
// own thread, behind a host that sends the screen to the page and takes its keys.
//
// The page is attached through a Peer (the WebSocket connection). The run goes on while no
// page is attached; an attached page gets the whole screen first. A session left without a
// page for the detached time ends; its progress is kept either way.
//
// Trainers may watch a session: a watcher gets what the page gets (the whole screen first,
// then every change, tones, waits and the end) but no printouts, and has no keys. The page is
// told who watches whenever a watcher comes or goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/pc/host.h"
#include "server/protocol.h"

namespace server {

// Where a session's messages go: a page's connection. `send` never blocks; a connection that
// cannot keep up closes itself (the session goes on, detached).
class Peer {
  public:
    virtual ~Peer() = default;
    virtual void send(std::string message) = 0;
    // Closes the connection with a WebSocket close code and reason.
    virtual void close(int code, const std::string& reason) = 0;
};

class LearnerSession;

// The pc::Host of a session: runs on the session's thread.
class WebHost final : public pc::Host {
  public:
    explicit WebHost(LearnerSession& session) : session_(session) {}
    bool interactive() const override { return true; }
    // Sends what changed since the last frame (everything to a page that has just attached).
    // The change is held until the host next waits (for a key, a pause, a tone), which comes
    // straight after, so that it goes in one message with what that call sends. Looks at the
    // keyboard and further changes shown meanwhile keep it held (the changes join it) for at
    // most kMostHold.
    void present(const pc::Display& display) override;
    // Waits, idle, up to `wait_ms` for a key from the page. When the program waits for a key
    // the page is told once (until a key comes), so that it can say so.
    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override;
    void sleep_ms(double ms) override;
    void play_tone(double hz, double ms) override;
    void bell() override;
    // Keys and the session's end wake a key wait at once: it needs no timer (an idle session
    // costs no CPU).
    int key_wait_idle_ms() const override { return 24 * 60 * 60 * 1000; }

    // A print job became a printout (from the printer sink on this thread).
    void printout_ready(const std::string& id, const std::string& title);

    // Why the session stopped the run (the server stopping, the page gone too long), if it did.
    const std::optional<std::string>& stop_reason() const { return stop_reason_; }

    // Who the session's messages go to: the attached page and the watchers.
    struct Member {
        std::shared_ptr<Peer> peer;
        bool page = false;    // the learner's page (else a watcher)
        bool joined = false;  // has just come and needs the whole screen
    };
    using Audience = std::vector<Member>;

  private:
    // The page and the watchers; those that have just come are first sent the whole screen
    // (and that the course waits for a key, when it does). The caller clears it after use,
    // so that it keeps no connection alive.
    const Audience& audience();
    // Sends to everyone in the audience, or to the page alone.
    void send_all(std::string message, bool page_only = false);
    void deliver(const Audience& members, std::string message, bool page_only = false);
    // Sends the change that present holds, with `also` (records) after it in the same
    // message; false when none was held (nothing is sent then).
    bool send_held_frame(std::string_view also = {});

    LearnerSession& session_;
    wire::FrameEncoder encoder_;
    std::unique_ptr<wire::FrameEncoder> joiner_encoder_;  // the whole screen for a newcomer
    Audience audience_;
    std::string held_frame_;                            // the change present made, not yet sent
    Audience held_audience_;                            // who it goes to
    std::chrono::steady_clock::time_point held_since_;  // when present made held_frame_
    // The longest a change stays held while the course only looks at the keyboard or shows
    // more, without waiting.
    static constexpr std::chrono::milliseconds kMostHold{2};
    const pc::Display* last_display_ = nullptr;
    std::optional<std::string> stop_reason_;
    bool told_waiting_ = false;
    friend class LearnerSession;
};

struct SessionSettings {
    std::chrono::milliseconds detached_wait = std::chrono::minutes(30);
    std::size_t most_waiting_keys = 64;  // keys typed ahead beyond this are dropped
};

// The run of a session: given the host, returns the message the page shows when it ends.
// It may throw; the session then ends with a message of its own.
using SessionRun = std::function<std::string(WebHost& host)>;

class LearnerSession {
  public:
    LearnerSession(std::int64_t learner, SessionSettings settings, SessionRun run);
    ~LearnerSession();  // asks the run to end and waits for it
    LearnerSession(const LearnerSession&) = delete;
    LearnerSession& operator=(const LearnerSession&) = delete;

    std::int64_t learner() const { return learner_; }

    // A page attaches (a connection that was attached before is closed: the learner opened
    // the course in another window) or goes.
    void attach(std::shared_ptr<Peer> peer);
    void detach(const Peer* peer);
    // Lets go of the attached page and the watchers without closing them (the server is
    // stopping).
    void drop_peer();
    // A trainer starts or stops watching. A watcher gets the whole screen first; the page is
    // told the names of those watching (and an empty list when the last one goes).
    void add_watcher(std::shared_ptr<Peer> peer, const std::string& name);
    void remove_watcher(const Peer* peer);
    // A key from the page.
    void push_key(pc::Key key);
    // Asks the run to end at its next key wait, pause or tone.
    void end(const std::string& reason);
    bool ended() const;
    // The message the session ended with (empty while it runs).
    std::string end_message() const;

  private:
    friend class WebHost;
    struct Wake {
        bool timed_out = false;
        bool resend = false;  // a page attached and needs the whole screen
        std::deque<pc::Key> keys;
    };
    // Waits until `deadline` (none: for ever), a key (when `for_keys`), a page that needs the
    // whole screen (when `can_resend`), or the end. Throws pc::SessionEnded when the session
    // is to end or has been without a page for the detached time.
    Wake wait(std::optional<std::chrono::steady_clock::time_point> deadline, bool for_keys,
              bool can_resend);
    // The page and the watchers, and which of them need the whole screen (the flags are
    // taken: they are settled from now on).
    void take_audience(WebHost::Audience& audience);
    bool keys_waiting() const;
    // Sends to the page and, unless `page_only`, to the watchers.
    void send(const std::string& message, bool page_only);
    // Under the lock: whether a page or watcher waits for the whole screen; the page told who
    // watches.
    bool joiners_locked() const;
    void tell_watched_locked();
    void thread_body();

    const std::int64_t learner_;
    const SessionSettings settings_;
    SessionRun run_;
    WebHost host_{*this};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Peer> peer_;
    bool resend_ = false;
    struct Watcher {
        std::shared_ptr<Peer> peer;
        std::string name;
        bool joined = true;  // needs the whole screen
    };
    std::vector<Watcher> watchers_;
    std::chrono::steady_clock::time_point detached_since_ = std::chrono::steady_clock::now();
    std::deque<pc::Key> keys_;
    std::optional<std::string> end_request_;
    bool ended_ = false;
    std::string end_message_;
    std::thread thread_;
};

}  // namespace server
