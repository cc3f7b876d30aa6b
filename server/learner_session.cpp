/*
 * Runs a learner's course on a thread of its own and carries screens, sounds and keys between it
 * and the connected page and watchers. The run calls WebHost, which encodes each display as
 * changes, holds the result briefly to join it with what follows, and blocks in
 * LearnerSession::wait. Connections that come, go or push keys change the session under mutex_
 * and, where the run must react, signal changed_ to wake that wait. An end request or a page gone
 * too long reaches the run as an exception from the wait, and thread_body then sends the closing
 * message.
 */
#include "server/learner_session.h"

#include <algorithm>

#include "platform/pc/errors.h"
#include "server/log.h"

namespace server {

// Gives the present members after bringing newcomers up to the current screen. All members share
// encoder_, so each must stand at the same screen before its next change is sent. Callers clear
// audience_ after use.
const WebHost::Audience& WebHost::audience() {
    session_.take_audience(audience_);
    const auto joined = [](const Member& m) { return m.joined; };
    if (!last_display_ || std::none_of(audience_.begin(), audience_.end(), joined))
        return audience_;
    // Those already here first get the change held for them, then what changed since.
    send_held_frame();
    std::string whole;
    if (std::all_of(audience_.begin(), audience_.end(), joined)) {
        encoder_.reset();
        whole = encoder_.encode(*last_display_);
    } else {
        // Those already here first get what changed, so that they and every newcomer go on
        // from the same screen.
        std::string changed = encoder_.encode(*last_display_);
        if (!changed.empty())
            for (const Member& member : audience_)
                if (!member.joined) member.peer->send(changed);
        if (!joiner_encoder_) joiner_encoder_ = std::make_unique<wire::FrameEncoder>();
        // A second encoder makes the whole screen, as resetting encoder_ would lose the state that
        // the others' changes build on.
        joiner_encoder_->reset();
        whole = joiner_encoder_->encode(*last_display_);
    }
    for (Member& member : audience_) {
        if (!member.joined) continue;
        if (!whole.empty()) member.peer->send(whole);
        if (told_waiting_) member.peer->send(wire::waiting_record());
        member.joined = false;
    }
    return audience_;
}

// Callers send the held frame first: audience() does so only when somebody joined, and otherwise
// the message would overtake the screen change before it.
void WebHost::send_all(std::string message, bool page_only) {
    deliver(audience(), std::move(message), page_only);
    audience_.clear();
}

void WebHost::deliver(const Audience& members, std::string message, bool page_only) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (page_only && !members[i].page) continue;
        // Only the last member may take the string itself; the others still need it for those
        // after them.
        if (i + 1 == members.size())
            members[i].peer->send(std::move(message));
        else
            members[i].peer->send(message);
    }
}

// Sends the held change, with `also` behind it, to the members it was encoded for. On false
// nothing was held and `also` was not sent, so the caller has to send it.
bool WebHost::send_held_frame(std::string_view also) {
    if (held_frame_.empty()) return false;
    std::string message = std::move(held_frame_);
    held_frame_.clear();
    message.append(also);
    deliver(held_audience_, std::move(message));
    held_audience_.clear();  // holds no connection beyond its use
    return true;
}

namespace {

bool same_members(const WebHost::Audience& a, const WebHost::Audience& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.peer == y.peer && x.page == y.page;
    });
}

}  // namespace

// No timer sends a held frame: it goes out with a later call, here once kMostHold has passed. The
// display is kept by address and read again for newcomers, so it must outlive the waits that
// follow.
void WebHost::present(const pc::Display& display) {
    const auto now = std::chrono::steady_clock::now();
    if (now - held_since_ >= kMostHold) send_held_frame();
    last_display_ = &display;
    const Audience& members = audience();
    if (!members.empty()) {
        std::string message = encoder_.encode(display);
        if (!message.empty()) {
            if (!held_frame_.empty() && same_members(members, held_audience_)) {
                // The page applies the records in order: both changes go in one message.
                held_frame_.append(message);
            } else {
                send_held_frame();
                held_frame_ = std::move(message);
                held_audience_.swap(audience_);
                // Set only for a new frame: appending to a held one does not lengthen its hold.
                held_since_ = now;
            }
        }
    }
    audience_.clear();  // holds no connection beyond its use
}

void WebHost::collect_keys(pc::Keyboard& keyboard, int wait_ms) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, wait_ms));
    if (wait_ms > 0 && !told_waiting_ && !session_.keys_waiting()) {
        // Those who had the change are told in its message; a page or watcher that came
        // since gets the whole screen and `waiting` when the wait below lets it in.
        const std::string waiting = wire::waiting_record();
        if (!send_held_frame(waiting)) send_all(waiting);
        // Set after sending, since audience() adds `waiting` for newcomers once it is set and they
        // would get it twice. A timeout leaves it set, so the next call does not repeat the
        // record.
        told_waiting_ = true;
    }
    // A mere look at the keyboard keeps the change a moment longer: a course that looks (to
    // throw away keys typed ahead) and then waits sends the change with its `waiting`, while
    // one that goes on looking without waiting still shows it within that moment.
    if (wait_ms > 0 || std::chrono::steady_clock::now() - held_since_ >= kMostHold)
        send_held_frame();
    for (;;) {
        // The deadline is fixed, so newcomers do not lengthen the wait. Before the first display
        // they are not reported and stay marked as joined.
        LearnerSession::Wake wake = session_.wait(deadline, true, last_display_ != nullptr);
        if (wake.resend) {
            audience();
            audience_.clear();
        }
        if (!wake.keys.empty()) {
            for (auto& key : wake.keys) keyboard.push(std::move(key));
            told_waiting_ = false;
            return;
        }
        if (wake.timed_out) return;
    }
}

// Keys typed meanwhile stay queued for collect_keys. Even zero or less goes through one wait,
// which can throw when the session is to end.
void WebHost::sleep_ms(double ms) {
    send_held_frame();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double, std::milli>(ms));
    for (;;) {
        const LearnerSession::Wake wake = session_.wait(deadline, false, last_display_ != nullptr);
        if (wake.resend) {
            audience();
            audience_.clear();
        }
        if (wake.timed_out) return;
    }
}

void WebHost::play_tone(double hz, double ms) {
    const std::string tone = wire::tone_record(hz, ms);
    // Behind a held frame the tone travels in the same message; sleep_ms then holds the course for
    // the tone's length.
    if (!send_held_frame(tone)) send_all(tone);
    sleep_ms(ms);
}

void WebHost::bell() {
    send_held_frame();
    send_all(wire::bell_record());
}

// A printout is the learner's own: watchers are not sent it.
void WebHost::printout_ready(const std::string& id, const std::string& title) {
    send_held_frame();
    send_all(wire::printout_record(id, title), true);
}

LearnerSession::LearnerSession(std::int64_t learner, SessionSettings settings, SessionRun run)
    : learner_(learner), settings_(settings), run_(std::move(run)) {
    // Started in the body, when the members are initialised, since the run may use them at once.
    thread_ = std::thread([this] { thread_body(); });
}

// The reason reaches the run at its next wait; join() blocks until the run has returned.
LearnerSession::~LearnerSession() {
    end("the server is stopping");
    if (thread_.joinable()) thread_.join();
}

void LearnerSession::thread_body() {
    std::string message;
    try {
        message = run_(host_);
    } catch (const pc::SessionEnded& ended) {
        message = ended.what();
    } catch (const std::exception& error) {
        log_line("learner " + std::to_string(learner_) + ": the run stopped: " + error.what());
        message =
            "The course stopped because of a fault on the server. Your progress up to the "
            "last step is kept; reload the page to go on.";
    }
    host_.send_held_frame();  // the last screen, before the end
    {
        std::lock_guard lock(mutex_);
        // add_watcher tests this under the same lock, so nobody can join the list after it is
        // emptied below.
        ended_ = true;
        end_message_ = message;
    }
    send(wire::ended_record(message), false);
    // Watchers have nothing more to see; the page stays to show the message.
    std::vector<Watcher> watchers;
    {
        std::lock_guard lock(mutex_);
        watchers.swap(watchers_);
        tell_watched_locked();
    }
    for (const Watcher& watcher : watchers) watcher.peer->close(1000, "the course ended");
}

// The new page replaces the old one, and resend_ gets it the whole screen. Keys already queued are
// kept.
void LearnerSession::attach(std::shared_ptr<Peer> peer) {
    std::shared_ptr<Peer> before;
    {
        std::lock_guard lock(mutex_);
        before = std::move(peer_);
        peer_ = std::move(peer);
        resend_ = true;
        if (!watchers_.empty()) tell_watched_locked();
    }
    changed_.notify_all();
    if (before) before->close(4001, "the course was opened in another window");
}

void LearnerSession::detach(const Peer* peer) {
    {
        std::lock_guard lock(mutex_);
        // A replaced page may report its closing late; that must not detach the new one.
        if (peer_.get() != peer) return;
        peer_.reset();
        detached_since_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

void LearnerSession::drop_peer() {
    std::lock_guard lock(mutex_);
    peer_.reset();
    watchers_.clear();
}

void LearnerSession::add_watcher(std::shared_ptr<Peer> peer, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            peer->close(1000, "the course ended");
            return;
        }
        // `true` marks the watcher as joined, to be sent the whole screen.
        watchers_.push_back({std::move(peer), name, true});
        tell_watched_locked();
    }
    changed_.notify_all();
}

void LearnerSession::remove_watcher(const Peer* peer) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(watchers_.begin(), watchers_.end(),
                                 [&](const Watcher& w) { return w.peer.get() == peer; });
    if (it == watchers_.end()) return;
    watchers_.erase(it);
    tell_watched_locked();
}

// The caller holds mutex_. The full list of names goes out each time, empty when the last watcher
// has left.
void LearnerSession::tell_watched_locked() {
    if (!peer_) return;
    std::vector<std::string> names;
    for (const Watcher& watcher : watchers_) names.push_back(watcher.name);
    // Send only queues the message: it may be called under the lock, which keeps the page's
    // lists in the order the watchers came and went.
    peer_->send(wire::watched_record(names));
}

bool LearnerSession::joiners_locked() const {
    // resend_ counts only with a page: take_audience() clears it only then, so the waiting loops
    // would otherwise spin.
    if (resend_ && peer_) return true;
    return std::any_of(watchers_.begin(), watchers_.end(),
                       [](const Watcher& w) { return w.joined; });
}

void LearnerSession::push_key(pc::Key key) {
    {
        std::lock_guard lock(mutex_);
        // A full queue drops the new key and keeps the earlier ones.
        if (ended_ || keys_.size() >= settings_.most_waiting_keys) return;
        keys_.push_back(std::move(key));
    }
    changed_.notify_all();
}

void LearnerSession::end(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        // The first reason stands and is not used up, so a run that catches the exception meets it
        // again at its next wait.
        if (!end_request_) end_request_ = reason;
    }
    changed_.notify_all();
}

bool LearnerSession::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::string LearnerSession::end_message() const {
    std::lock_guard lock(mutex_);
    return end_message_;
}

// Hands over each newcomer's joined mark once: it is cleared here, so the caller must act on it.
// The page, if any, comes first.
void LearnerSession::take_audience(WebHost::Audience& audience) {
    audience.clear();
    std::lock_guard lock(mutex_);
    if (peer_) {
        audience.push_back({peer_, true, resend_});
        resend_ = false;
    }
    for (Watcher& watcher : watchers_) {
        audience.push_back({watcher.peer, false, watcher.joined});
        watcher.joined = false;
    }
}

bool LearnerSession::keys_waiting() const {
    std::lock_guard lock(mutex_);
    return !keys_.empty();
}

void LearnerSession::send(const std::string& message, bool page_only) {
    std::vector<std::shared_ptr<Peer>> peers;
    {
        std::lock_guard lock(mutex_);
        if (peer_) peers.push_back(peer_);
        if (!page_only)
            for (const Watcher& watcher : watchers_) peers.push_back(watcher.peer);
    }
    for (const auto& peer : peers) peer->send(message);
}

// The order of the checks matters: an end comes before all else, newcomers get the screen before
// keys are handed over, and keys win over a passed deadline, so a wait of 0 ms still collects
// them.
LearnerSession::Wake LearnerSession::wait(
    std::optional<std::chrono::steady_clock::time_point> deadline, bool for_keys, bool can_resend) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    Wake wake;
    for (;;) {
        if (end_request_) {
            host_.stop_reason_ = *end_request_;
            throw pc::SessionEnded(0, *end_request_);
        }
        const auto now = Clock::now();
        std::optional<Clock::time_point> until = deadline;
        if (!peer_) {
            const auto give_up = detached_since_ + settings_.detached_wait;
            if (now >= give_up) {
                host_.stop_reason_ = "the course was left without a page for too long";
                throw pc::SessionEnded(0, *host_.stop_reason_);
            }
            // Wakes at the earlier of the two times. With a deadline 60 s away, a detached_wait of
            // 30 s and a page gone for 10 s, it wakes after 20 s and gives up, even if watchers
            // remain.
            if (!until || give_up < *until) until = give_up;
        }
        if (can_resend && joiners_locked()) {
            wake.resend = true;
            return wake;
        }
        if (for_keys && !keys_.empty()) {
            wake.keys.swap(keys_);
            return wake;
        }
        if (deadline && now >= *deadline) {
            wake.timed_out = true;
            return wake;
        }
        if (until)
            changed_.wait_until(lock, *until);
        else
            changed_.wait(lock);
    }
}

}  // namespace server
