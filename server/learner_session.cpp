#include "server/learner_session.h"

#include <algorithm>

#include "platform/pc/errors.h"
#include "server/log.h"

namespace server {

std::shared_ptr<Peer> WebHost::attached_page() {
    bool resend = false;
    std::shared_ptr<Peer> peer = session_.take_peer(resend);
    if (peer && resend) {
        // A page that has just attached gets the whole screen before anything else.
        encoder_.reset();
        if (last_display_) {
            std::string whole = encoder_.encode(*last_display_);
            if (!whole.empty()) peer->send(std::move(whole));
        }
        if (told_waiting_) peer->send(wire::waiting_record());
    }
    return peer;
}

void WebHost::present(const pc::Display& display) {
    last_display_ = &display;
    const std::shared_ptr<Peer> peer = attached_page();
    if (!peer) return;
    std::string message = encoder_.encode(display);
    if (!message.empty()) peer->send(std::move(message));
}

void WebHost::collect_keys(pc::Keyboard& keyboard, int wait_ms) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, wait_ms));
    if (wait_ms > 0 && !told_waiting_ && !session_.keys_waiting()) {
        if (const auto peer = attached_page()) peer->send(wire::waiting_record());
        told_waiting_ = true;
    }
    for (;;) {
        LearnerSession::Wake wake = session_.wait(deadline, true, last_display_ != nullptr);
        if (wake.resend) attached_page();
        if (!wake.keys.empty()) {
            for (auto& key : wake.keys) keyboard.push(std::move(key));
            told_waiting_ = false;
            return;
        }
        if (wake.timed_out) return;
    }
}

void WebHost::sleep_ms(double ms) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double, std::milli>(ms));
    for (;;) {
        const LearnerSession::Wake wake = session_.wait(deadline, false, last_display_ != nullptr);
        if (wake.resend) attached_page();
        if (wake.timed_out) return;
    }
}

void WebHost::play_tone(double hz, double ms) {
    if (const auto peer = attached_page()) peer->send(wire::tone_record(hz, ms));
    sleep_ms(ms);
}

void WebHost::bell() {
    if (const auto peer = attached_page()) peer->send(wire::bell_record());
}

void WebHost::printout_ready(const std::string& id, const std::string& title) {
    if (const auto peer = attached_page()) peer->send(wire::printout_record(id, title));
}

LearnerSession::LearnerSession(std::int64_t learner, SessionSettings settings, SessionRun run)
    : learner_(learner), settings_(settings), run_(std::move(run)) {
    thread_ = std::thread([this] { thread_body(); });
}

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
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        end_message_ = message;
    }
    send(wire::ended_record(message));
}

void LearnerSession::attach(std::shared_ptr<Peer> peer) {
    std::shared_ptr<Peer> before;
    {
        std::lock_guard lock(mutex_);
        before = std::move(peer_);
        peer_ = std::move(peer);
        resend_ = true;
    }
    changed_.notify_all();
    if (before) before->close(4001, "the course was opened in another window");
}

void LearnerSession::detach(const Peer* peer) {
    {
        std::lock_guard lock(mutex_);
        if (peer_.get() != peer) return;
        peer_.reset();
        detached_since_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

void LearnerSession::drop_peer() {
    std::lock_guard lock(mutex_);
    peer_.reset();
}

void LearnerSession::push_key(pc::Key key) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || keys_.size() >= settings_.most_waiting_keys) return;
        keys_.push_back(std::move(key));
    }
    changed_.notify_all();
}

void LearnerSession::end(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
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

std::shared_ptr<Peer> LearnerSession::take_peer(bool& resend) {
    std::lock_guard lock(mutex_);
    resend = resend_ && peer_;
    if (peer_) resend_ = false;
    return peer_;
}

bool LearnerSession::keys_waiting() const {
    std::lock_guard lock(mutex_);
    return !keys_.empty();
}

void LearnerSession::send(std::string message) {
    std::shared_ptr<Peer> peer;
    {
        std::lock_guard lock(mutex_);
        peer = peer_;
    }
    if (peer) peer->send(std::move(message));
}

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
            if (!until || give_up < *until) until = give_up;
        }
        if (can_resend && resend_ && peer_) {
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
