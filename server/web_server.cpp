#include "server/web_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "server/csrf.h"
#include "server/http_util.h"
#include "server/log.h"
#include "server/protocol.h"
#include "server/static_files.h"
#include "server/trainer_pages.h"

namespace server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

constexpr std::string_view kCookie = "course_session";
constexpr std::size_t kMostRequestBytes = 8 * 1024;
// The request token of a POST: in this header (the page's fetches) or this form field (the
// trainer's forms).
constexpr std::string_view kTokenHeader = "X-Request-Token";
constexpr std::string_view kTokenField = "request_token";
// How long a trainer's reset waits for the learner's running session to stop.
constexpr auto kLongestStop = std::chrono::seconds(10);

using MakeRun = std::function<SessionRun(std::int64_t learner, const CatalogueCourse& course,
                                         const SessionLease& lease)>;

constexpr const char* kOpenedElsewhere = "the course was opened elsewhere";

// The sessions of the signed-in learners, one per learner, each in one course. Each runs under
// a lease in the database: starting a session takes the learner's lease from whichever server
// held it, and a heartbeat renews it; a session whose lease another server has taken ends.
class Sessions {
  public:
    Sessions(Storage& storage, std::string instance, SessionSettings settings,
             std::chrono::milliseconds heartbeat, MakeRun make_run)
        : storage_(storage),
          instance_(std::move(instance)),
          settings_(settings),
          heartbeat_(heartbeat),
          make_run_(std::move(make_run)) {
        beating_ = std::thread([this] { beat(); });
    }
    ~Sessions() { stop_all(); }

    // The learner's running session in `course` (started when there is none) with `peer`
    // attached. A session of theirs in another course ends (its progress is kept). None
    // while a trainer resets the learner's progress.
    std::shared_ptr<LearnerSession> attach(std::int64_t learner, const CatalogueCourse& course,
                                           std::shared_ptr<Peer> peer) {
        std::shared_ptr<LearnerSession> session, replaced;
        std::vector<Running> finished;
        {
            std::lock_guard lock(mutex_);
            if (held_.contains(learner)) return nullptr;
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                if (it->second.session->ended()) {
                    finished.push_back(std::move(it->second));
                    it = sessions_.erase(it);
                } else {
                    ++it;
                }
            }
            std::erase_if(ending_, [&](Running& old) {
                if (!old.session->ended()) return false;
                finished.push_back(std::move(old));
                return true;
            });
            auto found = sessions_.find(learner);
            // A session here whose lease another server took meanwhile is over.
            if (found != sessions_.end() &&
                !storage_.keep_session(learner, found->second.lease, utc_now())) {
                found->second.session->end(kOpenedElsewhere);
                finished.push_back(std::move(found->second));
                sessions_.erase(found);
                found = sessions_.end();
            }
            if (found != sessions_.end() && found->second.course != course.id) {
                replaced = found->second.session;
                ending_.push_back(std::move(found->second));
                sessions_.erase(found);
                found = sessions_.end();
            }
            if (found == sessions_.end()) {
                // A new lease (a new generation) also fences off a session of this learner
                // that is still ending here.
                const SessionLease lease = storage_.take_session(learner, instance_, utc_now());
                Running running{std::make_shared<LearnerSession>(learner, settings_,
                                                                 make_run_(learner, course, lease)),
                                lease, course.id};
                found = sessions_.emplace(learner, std::move(running)).first;
                log_line("learner " + std::to_string(learner) + ": session started in " +
                         course.id + " (lease " + std::to_string(lease.generation) + ")");
            }
            session = found->second.session;
        }
        // The run that ends is waited for when it has ended (at a later attach, at a
        // heartbeat, or when the server stops), not here on the network thread.
        if (replaced) replaced->end("you opened another course");
        session->attach(std::move(peer));
        for (auto& done : finished) release(done);
        return session;
    }

    // The learner's running session, if there is one (a watcher never starts one).
    std::shared_ptr<LearnerSession> find(std::int64_t learner) const {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(learner);
        if (it == sessions_.end() || it->second.session->ended()) return nullptr;
        return it->second.session;
    }

    // The course of the learner's running session, if they have one.
    std::optional<std::string> running_course(std::int64_t learner) const {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(learner);
        if (it == sessions_.end() || it->second.session->ended()) return std::nullopt;
        return it->second.course;
    }

    // Ends the learner's running session, if any, waits (at most `limit`) until its run has
    // stopped, and calls `then` while no new session of theirs can start. False when the run
    // did not stop in time (`then` is not called).
    bool stop_then(std::int64_t learner, const std::function<void()>& then,
                   std::chrono::milliseconds limit) {
        std::optional<Running> running;
        std::vector<std::shared_ptr<LearnerSession>> ending;  // of theirs, ended for another
        {
            std::lock_guard lock(mutex_);
            if (!held_.insert(learner).second) return false;  // another reset of theirs runs
            if (const auto it = sessions_.find(learner); it != sessions_.end()) {
                running = std::move(it->second);
                sessions_.erase(it);
            }
            for (const auto& old : ending_)
                if (old.session->learner() == learner) ending.push_back(old.session);
        }
        const auto release_hold = [&] {
            std::lock_guard lock(mutex_);
            held_.erase(learner);
        };
        if (running) {
            running->session->end(std::string(kProgressResetReason));
            ending.push_back(running->session);
        }
        const auto give_up = std::chrono::steady_clock::now() + limit;
        const auto all_ended = [&] {
            for (const auto& run : ending)
                if (!run->ended()) return false;
            return true;
        };
        while (!all_ended() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!all_ended()) {
            std::lock_guard lock(mutex_);
            if (running) sessions_.emplace(learner, std::move(*running));
            held_.erase(learner);
            return false;
        }
        ending.clear();
        if (running) release(*running);
        try {
            then();
        } catch (...) {
            release_hold();
            throw;
        }
        release_hold();
        return true;
    }

    std::size_t running() const {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const auto& [learner, running] : sessions_)
            if (!running.session->ended()) ++count;
        return count;
    }

    // Ends every session and waits for their runs.
    void stop_all() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (beating_.joinable()) beating_.join();
        std::map<std::int64_t, Running> all;
        std::vector<Running> ending;
        {
            std::lock_guard lock(mutex_);
            all.swap(sessions_);
            ending.swap(ending_);
        }
        for (auto& [learner, running] : all) running.session->end("the server is stopping");
        for (auto& [learner, running] : all) running.session->drop_peer();
        for (auto& running : ending) running.session->drop_peer();
        for (auto& [learner, running] : all) release(running);
        for (auto& running : ending) release(running);
    }

  private:
    struct Running {
        std::shared_ptr<LearnerSession> session;
        SessionLease lease;
        std::string course;  // the id of the session's course
    };

    // Waits for the run to end, then lets the learner's lease go (when this server still
    // holds it).
    void release(Running& running) {
        const std::int64_t learner = running.session->learner();
        running.session.reset();
        try {
            storage_.release_session(learner, running.lease);
        } catch (const StorageError& error) {
            log_line("learner " + std::to_string(learner) + ": " + error.what());
        }
    }

    // Renews the leases of the running sessions, ends those another server has taken and
    // lets go of those that have ended.
    void beat() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, heartbeat_, [this] { return stopping_; });
            if (stopping_) break;
            std::vector<std::pair<std::shared_ptr<LearnerSession>, SessionLease>> live;
            std::vector<Running> finished;
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                if (it->second.session->ended()) {
                    finished.push_back(std::move(it->second));
                    it = sessions_.erase(it);
                } else {
                    live.emplace_back(it->second.session, it->second.lease);
                    ++it;
                }
            }
            lock.unlock();
            for (auto& done : finished) release(done);
            // One transaction for all of them: a heartbeat costs one commit, not one a session.
            std::vector<std::pair<std::int64_t, SessionLease>> leases;
            for (const auto& [session, lease] : live)
                leases.emplace_back(session->learner(), lease);
            try {
                const auto lost = leases.empty() ? std::vector<std::int64_t>()
                                                 : storage_.keep_sessions(leases, utc_now());
                for (const auto& [session, lease] : live) {
                    if (std::find(lost.begin(), lost.end(), session->learner()) == lost.end())
                        continue;
                    log_line("learner " + std::to_string(session->learner()) +
                             ": session taken over by another server");
                    session->end(kOpenedElsewhere);
                }
            } catch (const StorageError& error) {
                log_line(std::string("heartbeat: ") + error.what());
            }
            live.clear();
            lock.lock();
        }
    }

    Storage& storage_;
    const std::string instance_;
    const SessionSettings settings_;
    const std::chrono::milliseconds heartbeat_;
    MakeRun make_run_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::int64_t, Running> sessions_;
    std::vector<Running> ending_;  // ended for another course
    std::thread beating_;
    std::set<std::int64_t> held_;  // learners whose progress a trainer is resetting
};

// The courses of a server given only the one course script of its settings.
Catalogue catalogue_of_one(const std::filesystem::path& script) {
    try {
        return Catalogue::load({script});
    } catch (const CatalogueError&) {
        // The run says what is wrong with the course when a learner opens it.
        const std::string id = course_id_of(script);
        return Catalogue({{id, id, std::filesystem::absolute(script), 0}});
    }
}

}  // namespace

struct WebServer::Impl {
    Impl(Storage& storage_in, ServerSettings settings_in)
        : storage(storage_in),
          settings(std::move(settings_in)),
          throttle(settings.clock),
          catalogue(settings.catalogue.empty() ? catalogue_of_one(settings.course.course)
                                               : settings.catalogue),
          sign_ins(storage, settings.sign_in, settings.wall_clock),
          sessions(storage, settings.instance.empty() ? random_hex(8) : settings.instance,
                   settings.session, settings.lease_heartbeat,
                   [this](std::int64_t learner, const CatalogueCourse& course,
                          const SessionLease& lease) {
                       if (settings.make_run) return settings.make_run(learner);
                       CourseRunSettings run = settings.course;
                       run.course = course.script;
                       run.course_id = course.id;
                       return course_run(storage, learner, run, lease);
                   }),
          trainer_pages(storage, catalogue,
                        [this](std::int64_t learner, const std::function<void()>& then) {
                            return sessions.stop_then(learner, then, kLongestStop);
                        }),
          ioc(std::max(1, settings.io_threads)),
          // The acceptor's work runs on a strand of its own: a stop's close never runs at the
          // same time as the accept that follows a connection.
          acceptor(net::make_strand(ioc)),
          signals(ioc),
          hashing(2) {
        dummy_hash = hash_password(random_hex(16), settings.hash_strength);
    }

    Storage& storage;
    ServerSettings settings;
    SignInThrottle throttle;
    const Catalogue catalogue;
    SignIns sign_ins;
    Sessions sessions;
    TrainerPages trainer_pages;
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::signal_set signals;
    net::thread_pool hashing;  // password hashes take long: off the network threads
    std::string dummy_hash;    // checked when the name is unknown, so both take as long
    std::atomic<bool> stopped = false;

    void accept();
    std::optional<std::int64_t> signed_in(const Request& request);
    // The courses the learner may open: those assigned to them that are served here, or every
    // course served when none is assigned to them. Throws StorageError.
    std::vector<const CatalogueCourse*> courses_of(std::int64_t learner);
    // The learner's courses with their titles and how far the learner is in each, as JSON.
    std::string courses_json(std::int64_t learner);
    // The signed-in account, learner or trainer.
    std::optional<Learner> signed_in_account(const Request& request);
    // The account a sign-in token stands for, if the sign-in is still good: not signed out,
    // not expired, the account not removed nor given a new password. Throws StorageError.
    std::optional<Learner> account_of_token(const std::string& token);
    // Whether the sign-in of an open page connection still stands for the same account in the
    // same role; nullopt when the database cannot say just now.
    std::optional<bool> still_signed_in(const std::string& token, std::int64_t account, Role role);
    // True when the request carries the request token of the sign-in its cookie names.
    bool has_request_token(const Request& request,
                           const std::map<std::string, std::string>& form) const;
    std::string origin_expected(const Request& request) const {
        return std::string(settings.behind_tls_proxy ? "https://" : "http://") +
               std::string(request[http::field::host]);
    }
    bool origin_allowed(const Request& request, bool required) const {
        const auto origin = request.find(http::field::origin);
        if (origin == request.end()) return !required;
        return origin->value() == origin_expected(request);
    }
};

namespace {

// Headers every answer carries: the page may load only its own files and may not be framed.
void common_headers(Response& response) {
    response.set(http::field::server, "course");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set(http::field::cache_control, "no-store");
}

Response answer(const Request& request, http::status status, std::string body,
                std::string_view type = "application/json") {
    Response response{status, request.version()};
    common_headers(response);
    response.set(http::field::content_type, type);
    response.set("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data: blob:; frame-ancestors 'none'; "
                 "base-uri 'none'; form-action 'self'");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response error(const Request& request, http::status status, const std::string& message) {
    return answer(request, status, "{\"error\": " + json_string(message) + "}");
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// The answer to a sign-in (and to /api/me): who, in which role, the page that account uses,
// and the request token its page sends with every POST.
std::string signed_in_answer(const Learner& account, const std::string& token) {
    return "{\"name\": " + json_string(account.name) + ", \"role\": \"" + role_name(account.role) +
           "\", \"page\": \"" + (account.role == Role::trainer ? "/trainer/" : "/") +
           "\", \"request_token\": " + json_string(token) + "}";
}

// Who a watch connection is: the trainer watching and the learner watched.
struct Watching {
    std::string trainer;
    std::int64_t trainer_id = 0;
    std::int64_t learner = 0;
};

// A page's WebSocket connection: the session's messages out, the page's keys in. A trainer's
// watch connection gets the same messages and may send no keys.
class PageConnection final : public Peer, public std::enable_shared_from_this<PageConnection> {
  public:
    // `token`: the sign-in the connection was opened with; `course`: the course the page
    // asked for, if it did; `watching`: a trainer's watch connection, which opens no course.
    PageConnection(beast::tcp_stream&& stream, WebServer::Impl& server, std::string token,
                   std::int64_t learner, std::optional<std::string> course,
                   std::optional<Watching> watching = std::nullopt)
        : ws_(std::move(stream)),
          server_(server),
          token_(std::move(token)),
          learner_(watching ? watching->learner : learner),
          course_(std::move(course)),
          watching_(std::move(watching)),
          recheck_(ws_.get_executor()) {}

    void accept(Request request) {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = server_.settings.page_time_out;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "course");
        }));
        ws_.read_message_max(wire::kMostPageMessageBytes);
        ws_.binary(true);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->finish();
            self->read();
            self->recheck_sign_in_later();
        });
    }

    void send(std::string message) override {
        net::post(ws_.get_executor(),
                  [self = shared_from_this(), m = std::move(message)]() mutable {
                      self->enqueue(std::move(m));
                  });
    }

    void close(int code, const std::string& reason) override {
        net::post(ws_.get_executor(), [self = shared_from_this(), code, reason] {
            self->close_after_sending(code, reason);
        });
    }

  private:
    // The sign-in the connection was opened with is looked at again every little while, so a
    // page stays open only while its sign-in does: signing out, an expired sign-in, a new
    // password or a removed account close it with 4005. When the database cannot answer, the
    // connection stays and is looked at again next time.
    void recheck_sign_in_later() {
        recheck_.expires_after(server_.settings.sign_in_recheck);
        recheck_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->finished_ || self->closing_ || self->aborted_) return;
            const std::int64_t account =
                self->watching_ ? self->watching_->trainer_id : self->learner_;
            const Role role = self->watching_ ? Role::trainer : Role::learner;
            const auto still = self->server_.still_signed_in(self->token_, account, role);
            if (still.has_value() && !*still) {
                log_line(self->who() + ": page connection closed: the sign-in has ended");
                return self->close_after_sending(4005, "your sign-in has ended: sign in again");
            }
            self->recheck_sign_in_later();
        });
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->on_read(ec);
        });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                log_line(who() + ": page connection closed: message too long");
            return finish();
        }
        const std::string message = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        if (!ws_.got_binary()) return refuse(1003, "binary messages only");
        wire::PageError problem;
        const auto parsed = wire::read_page_message(message, problem);
        if (!parsed) return refuse(problem.code, problem.reason);
        if (!session_) {
            if (!parsed->hello_version) return refuse(1002, "the page must say hello first");
            if (*parsed->hello_version != wire::kVersion)
                return refuse(4002, "the page is of another version: reload it");
            if (watching_) {
                enqueue(wire::hello_record());
                session_ = server_.sessions.find(learner_);
                if (!session_) return refuse(4004, "the learner has no course running");
                session_->add_watcher(shared_from_this(), watching_->trainer);
            } else {
                const CatalogueCourse* course = choose_course();
                if (!course) return;
                enqueue(wire::hello_record());
                try {
                    session_ = server_.sessions.attach(learner_, *course, shared_from_this());
                } catch (const StorageError& e) {
                    log_line(who() + ": " + e.what());
                    return refuse(1011, "the server cannot reach its database: try again soon");
                }
                if (!session_)
                    return refuse(1013, "your progress is being reset: the page connects again");
            }
        } else if (parsed->hello_version) {
            return refuse(1002, "hello twice");
        }
        if (watching_ && !parsed->keys.empty()) return refuse(1008, "a watcher cannot type");
        for (const pc::Key& key : parsed->keys) session_->push_key(key);
        read();
    }

    std::string who() const {
        return watching_ ? "trainer " + watching_->trainer + " watching learner " +
                               std::to_string(learner_)
                         : "learner " + std::to_string(learner_);
    }

    // The course this connection opens: the one the page asked for; without one, the course
    // running for the learner, or their only course. nullptr when there is none of these (the
    // connection is closed with the reason).
    const CatalogueCourse* choose_course() {
        std::vector<const CatalogueCourse*> mine;
        try {
            mine = server_.courses_of(learner_);
        } catch (const StorageError& e) {
            log_line(e.what());
            refuse(1011, "the server cannot read your courses: try again later");
            return nullptr;
        }
        const auto find = [&](std::string_view id) -> const CatalogueCourse* {
            for (const CatalogueCourse* course : mine)
                if (course->id == id) return course;
            return nullptr;
        };
        if (course_) {
            if (const CatalogueCourse* course = find(*course_)) return course;
            refuse(4003, valid_course_id(*course_)
                             ? "the course \"" + *course_ + "\" is not one of your courses"
                             : std::string("there is no course of that name"));
            return nullptr;
        }
        if (const auto running = server_.sessions.running_course(learner_))
            if (const CatalogueCourse* course = find(*running)) return course;
        if (mine.size() == 1) return mine.front();
        if (mine.empty())
            refuse(4003, "none of the courses here is assigned to you: ask your trainer");
        else
            refuse(4004, "choose one of your courses first");
        return nullptr;
    }

    // Closes the connection for what the page sent; its session is kept for a reconnect.
    void refuse(int code, const std::string& reason) {
        log_line(who() + ": page connection closed: " + reason);
        close_after_sending(code, reason);
        // Reading goes on until the close handshake completes (Beast needs a read for it).
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code, std::size_t) {
            self->finish();
        });
    }

    void enqueue(std::string message) {
        if (closing_ || aborted_) return;
        waiting_bytes_ += message.size();
        if (waiting_bytes_ > server_.settings.most_waiting_bytes) {
            log_line(who() + ": page connection cut off: the page reads nothing");
            return abort();
        }
        queue_.push_back(std::move(message));
        if (!writing_) write_next();
    }

    void write_next() {
        writing_ = true;
        ws_.async_write(
            net::buffer(queue_.front()),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
        writing_ = false;
        waiting_bytes_ -= queue_.front().size();
        queue_.pop_front();
        if (ec) return abort();
        if (!queue_.empty()) return write_next();
        if (closing_ && !close_sent_) send_close();
    }

    void close_after_sending(int code, const std::string& reason) {
        if (closing_ || aborted_) return;
        closing_ = true;
        close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
        if (!writing_) send_close();
    }

    void send_close() {
        close_sent_ = true;
        ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code) {});
    }

    // Cuts the connection without a close handshake (a page that reads nothing).
    void abort() {
        aborted_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
    }

    void finish() {
        finished_ = true;
        recheck_.cancel();
        if (session_ && watching_)
            session_->remove_watcher(this);
        else if (session_)
            session_->detach(this);
        session_.reset();
    }

    websocket::stream<beast::tcp_stream> ws_;
    WebServer::Impl& server_;
    const std::string token_;     // the sign-in's token, kept only while the connection is open
    const std::int64_t learner_;  // whose session: the page's learner, or the one watched
    const std::optional<std::string> course_;
    const std::optional<Watching> watching_;
    beast::flat_buffer buffer_;
    std::shared_ptr<LearnerSession> session_;
    std::deque<std::string> queue_;
    std::size_t waiting_bytes_ = 0;
    bool writing_ = false, closing_ = false, close_sent_ = false, aborted_ = false,
         finished_ = false;
    websocket::close_reason close_reason_;
    net::steady_timer recheck_;
};

// One HTTP connection: requests in turn, until it closes, is idle too long or becomes a
// page's WebSocket.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(tcp::socket&& socket, WebServer::Impl& server)
        : stream_(std::move(socket)), server_(server) {
        beast::error_code ec;
        // Small messages (a typed character) go out at once, not after the peer's delayed ACK.
        stream_.socket().set_option(tcp::no_delay(true), ec);
        const auto remote = stream_.socket().remote_endpoint(ec);
        address_ = ec ? "unknown" : remote.address().to_string();
    }

    void start() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

  private:
    void read() {
        parser_.emplace();
        parser_->header_limit(kMostRequestBytes);
        parser_->body_limit(kMostRequestBytes);
        stream_.expires_after(server_.settings.request_time_out);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::end_of_stream) return shut();
        if (ec == http::error::body_limit || ec == http::error::header_limit) {
            Request request;
            request.version(11);
            auto response = error(request, http::status::payload_too_large, "request too large");
            response.keep_alive(false);
            return respond(std::move(response));
        }
        if (ec) return;  // time-out or a broken request: the connection closes
        Request request = parser_->release();
        try {
            if (websocket::is_upgrade(request)) return upgrade(std::move(request));
            route(request);
        } catch (const StorageError& e) {
            log_line(e.what());
            respond(error(request, http::status::service_unavailable,
                          "the server cannot reach its database: try again soon"));
        }
    }

    std::string client_address(const Request& request) const {
        if (!server_.settings.behind_tls_proxy) return address_;
        const std::string_view forwarded = request["X-Forwarded-For"];
        if (forwarded.empty()) return address_;
        const auto comma = forwarded.rfind(',');
        std::string_view last =
            comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
        return std::string(last);
    }

    void upgrade(Request request) {
        if (path_of(request.target()) == "/ws/watch") return upgrade_watch(std::move(request));
        if (path_of(request.target()) != "/ws")
            return respond(error(request, http::status::not_found, "no such page"));
        if (!server_.origin_allowed(request, true)) {
            log_line("page connection refused: origin " +
                     std::string(request[http::field::origin]) + " from " + address_);
            return respond(error(request, http::status::forbidden, "this page may not connect"));
        }
        const auto account = server_.signed_in_account(request);
        if (!account) return respond(error(request, http::status::unauthorized, "sign in first"));
        if (account->role != Role::learner)
            return respond(error(request, http::status::forbidden,
                                 "a trainer's sign-in runs no course: the trainer's pages are "
                                 "at /trainer/"));
        // The course to open: /ws?course=ID.
        const std::string_view target = request.target();
        const auto query = target.find('?') == std::string_view::npos
                               ? std::optional<std::map<std::string, std::string>>(std::in_place)
                               : parse_form(target.substr(target.find('?') + 1));
        if (!query)
            return respond(error(request, http::status::bad_request, "a broken course address"));
        std::optional<std::string> course;
        if (const auto it = query->find("course"); it != query->end()) course = it->second;
        std::make_shared<PageConnection>(std::move(stream_), server_,
                                         *cookie_value(request[http::field::cookie], kCookie),
                                         account->id, std::move(course))
            ->accept(std::move(request));
    }

    // The learner named by the request's `learner` parameter, for a trainer signed in; else
    // the answer to give (403 for anyone but a trainer, 404 for an unknown learner).
    std::variant<Watching, Response> watch_target(const Request& request) {
        const auto forbidden = [&] {
            return error(request, http::status::forbidden, "only a signed-in trainer may watch");
        };
        const auto account = server_.signed_in(request);
        if (!account) return forbidden();
        std::optional<Learner> trainer, learner;
        const std::string_view target = request.target();
        const auto query = target.find('?');
        const auto fields =
            parse_form(query == std::string_view::npos ? "" : target.substr(query + 1));
        try {
            trainer = server_.storage.learner(*account);
            if (trainer && trainer->role == Role::trainer && fields && fields->contains("learner"))
                learner = server_.storage.learner(fields->at("learner"));
        } catch (const StorageError& e) {
            log_line(std::string("watch: ") + e.what());
            return error(request, http::status::service_unavailable,
                         "the learners cannot be read just now: try again");
        }
        if (!trainer || trainer->role != Role::trainer) return forbidden();
        if (!fields || !fields->contains("learner"))
            return error(request, http::status::bad_request,
                         "name the learner to watch: ?learner=NAME");
        if (!learner || learner->role != Role::learner)
            return error(request, http::status::not_found,
                         "there is no learner called " + fields->at("learner"));
        return Watching{trainer->name, trainer->id, learner->id};
    }

    // A trainer's read-only connection to a learner's running session.
    void upgrade_watch(Request request) {
        if (!server_.origin_allowed(request, true))
            return respond(error(request, http::status::forbidden, "this page may not connect"));
        auto target = watch_target(request);
        if (auto* refused = std::get_if<Response>(&target)) return respond(std::move(*refused));
        auto watching = std::get<Watching>(std::move(target));
        log_line("trainer " + watching.trainer + " watches learner " +
                 std::to_string(watching.learner));
        std::make_shared<PageConnection>(std::move(stream_), server_,
                                         *cookie_value(request[http::field::cookie], kCookie), 0,
                                         std::nullopt, std::move(watching))
            ->accept(std::move(request));
    }

    void route(const Request& request) {
        const std::string_view path = path_of(request.target());
        const bool get = request.method() == http::verb::get;
        const bool post = request.method() == http::verb::post;
        if (path == "/trainer/watch") {
            if (!get) return respond(error(request, http::status::method_not_allowed, "use GET"));
            auto target = watch_target(request);
            if (auto* refused = std::get_if<Response>(&target)) return respond(std::move(*refused));
            const StaticFile* file = find_static_file("watch.html");
            return respond(
                answer(request, http::status::ok, std::string(file->bytes), file->content_type));
        }
        // Every POST but the sign-in may change something: it must carry its sign-in's token.
        // (The files that are only read answer a POST with 405.)
        std::map<std::string, std::string> form;
        if (post && path != "/api/sign-in" && !find_static_file(path) &&
            !path.starts_with("/printouts/")) {
            form = parse_form(request.body()).value_or(std::map<std::string, std::string>{});
            if (!server_.has_request_token(request, form))
                return respond(error(request, http::status::forbidden,
                                     "this request lacks the token of your sign-in: reload the "
                                     "page and try again"));
        }
        if (path == "/trainer" || path.starts_with("/trainer/"))
            return trainer(request, std::move(form));
        if (path == "/api/sign-in") {
            if (!post) return respond(error(request, http::status::method_not_allowed, "use POST"));
            return sign_in(request);
        }
        if (path == "/api/sign-out") {
            if (!post) return respond(error(request, http::status::method_not_allowed, "use POST"));
            return sign_out(request, form.contains(std::string(kTokenField)));
        }
        if (path == "/api/me") {
            const auto who = server_.signed_in_account(request);
            if (!who) return respond(error(request, http::status::unauthorized, "sign in first"));
            const auto token = cookie_value(request[http::field::cookie], kCookie);
            return respond(answer(request, http::status::ok,
                                  signed_in_answer(*who, request_token(token.value_or("")))));
        }
        if (path == "/api/courses") {
            const auto learner = server_.signed_in(request);
            if (!learner)
                return respond(error(request, http::status::unauthorized, "sign in first"));
            return respond(answer(request, http::status::ok, server_.courses_json(*learner)));
        }
        if (path == "/api/printouts") {
            const auto learner = server_.signed_in(request);
            if (!learner)
                return respond(error(request, http::status::unauthorized, "sign in first"));
            // Numbered within each course, and named by their course.
            std::string body = "[";
            std::map<std::string, int> numbers;
            for (const auto& printout : server_.storage.printouts(*learner)) {
                const std::string course = stored_course_id(printout.course);
                const CatalogueCourse* served = server_.catalogue.find(course);
                const int n = ++numbers[course];
                body += std::string(body.size() > 1 ? ", " : "") +
                        "{\"id\": " + json_string(printout.id) +
                        ", \"title\": " + json_string("Printout " + std::to_string(n)) +
                        ", \"course\": " + json_string(course) +
                        ", \"course_title\": " + json_string(served ? served->title : course) +
                        ", \"created\": " + json_string(printout.created) +
                        ", \"bytes\": " + std::to_string(printout.bytes) + "}";
            }
            return respond(answer(request, http::status::ok, body + "]"));
        }
        if (path.starts_with("/printouts/")) {
            if (!get) return respond(error(request, http::status::method_not_allowed, "use GET"));
            return printout(request, path.substr(11));
        }
        if (const StaticFile* file = find_static_file(path)) {
            if (!get) return respond(error(request, http::status::method_not_allowed, "use GET"));
            auto response =
                answer(request, http::status::ok, std::string(file->bytes), file->content_type);
            response.set(http::field::cache_control, "no-cache");
            return respond(std::move(response));
        }
        respond(error(request, http::status::not_found, "no such page"));
    }

    // The trainer's pages: for a signed-in trainer alone; made off the network threads (a
    // reset waits for the learner's session to stop).
    void trainer(const Request& request, std::map<std::string, std::string> form) {
        const auto account = server_.signed_in_account(request);
        if (!account || account->role != Role::trainer)
            return respond(trainer_answer(request, TrainerPages::trainers_only()));
        const std::string_view path = path_of(request.target());
        if (const StaticFile* file = find_static_file(path)) {
            if (request.method() != http::verb::get)
                return respond(error(request, http::status::method_not_allowed, "use GET"));
            return respond(
                answer(request, http::status::ok, std::string(file->bytes), file->content_type));
        }
        TrainerRequest page;
        page.post = request.method() == http::verb::post;
        if (!page.post && request.method() != http::verb::get)
            return respond(error(request, http::status::method_not_allowed, "use GET or POST"));
        page.path = std::string(path);
        const std::string_view target = request.target();
        if (const auto mark = target.find('?'); mark != std::string_view::npos)
            page.query =
                parse_form(target.substr(mark + 1)).value_or(std::map<std::string, std::string>{});
        page.form = std::move(form);
        page.request_token =
            request_token(cookie_value(request[http::field::cookie], kCookie).value_or(""));
        net::post(server_.hashing, [self = shared_from_this(), request, page = std::move(page)] {
            Response response;
            try {
                response = self->trainer_answer(request, self->server_.trainer_pages.answer(page));
            } catch (const std::exception& e) {
                log_line(std::string("trainer's page ") + page.path + ": " + e.what());
                response = error(request, http::status::internal_server_error,
                                 "the page cannot be made: the server's log says why");
            }
            net::post(self->stream_.get_executor(),
                      [self, response = std::move(response)]() mutable {
                          self->respond(std::move(response));
                      });
        });
    }

    Response trainer_answer(const Request& request, const TrainerAnswer& page) {
        auto response =
            answer(request, static_cast<http::status>(page.status), page.body, page.type);
        // The pages' forms must carry their origin (with no referrer at all, a browser sends
        // "null" as the origin of a form's POST).
        response.set("Referrer-Policy", "same-origin");
        if (!page.location.empty()) response.set(http::field::location, page.location);
        if (!page.disposition.empty())
            response.set(http::field::content_disposition, page.disposition);
        return response;
    }

    void printout(const Request& request, std::string_view name) {
        const auto learner = server_.signed_in(request);
        if (!learner) return respond(error(request, http::status::unauthorized, "sign in first"));
        std::string id(name);
        if (id.ends_with(".pdf")) id.resize(id.size() - 4);
        // Another learner's printout answers as one that does not exist.
        const auto pdf = server_.storage.printout(*learner, id);
        if (!pdf) return respond(error(request, http::status::not_found, "no such printout"));
        Response response{http::status::ok, request.version()};
        common_headers(response);
        response.set(http::field::content_type, "application/pdf");
        response.set(http::field::content_disposition, "inline; filename=\"printout.pdf\"");
        response.keep_alive(request.keep_alive());
        response.body() = *pdf;
        response.prepare_payload();
        respond(std::move(response));
    }

    void sign_in(const Request& request) {
        if (!server_.origin_allowed(request, false))
            return respond(error(request, http::status::forbidden, "this page may not sign in"));
        const auto form = parse_form(request.body());
        if (!form || !form->contains("name") || !form->contains("password"))
            return respond(error(request, http::status::bad_request, "give a name and a password"));
        const std::string name = form->at("name"), password = form->at("password");
        const std::string address = client_address(request);
        const auto wait = server_.throttle.wait_before(name, address);
        if (wait.count() > 0) {
            const auto seconds = std::to_string((wait.count() + 999) / 1000);
            auto response = error(request, http::status::too_many_requests,
                                  "too many failed sign-ins: try again in " + seconds + " s");
            response.set(http::field::retry_after, seconds);
            return respond(std::move(response));
        }
        // The hash takes long and much memory: it runs on the hashing threads.
        net::post(server_.hashing, [self = shared_from_this(), request, name, password, address] {
            WebServer::Impl& server = self->server_;
            std::optional<Learner> learner;
            try {
                learner = server.storage.learner(name);
            } catch (const StorageError& e) {
                log_line(std::string("sign-in: ") + e.what());
            }
            const bool matches =
                password_matches(learner ? learner->password_hash : server.dummy_hash, password) &&
                learner.has_value();
            Response response;
            if (!matches) {
                server.throttle.failed(name, address);
                log_line("failed sign-in from " + address);
                response = error(request, http::status::unauthorized, "wrong name or password");
            } else {
                server.throttle.succeeded(name);
                std::string token;
                try {
                    // A session id the browser brought along is never taken on: the sign-in
                    // gets a new one, and the old one ends.
                    if (const auto before = cookie_value(request[http::field::cookie], kCookie))
                        server.sign_ins.remove(*before);
                    token = server.sign_ins.add(learner->id, token_key(learner->password_hash));
                } catch (const StorageError& e) {
                    log_line(std::string("sign-in: ") + e.what());
                }
                if (token.empty()) {
                    response = error(request, http::status::service_unavailable,
                                     "the server cannot reach its database: try again soon");
                    net::post(self->stream_.get_executor(),
                              [self, response = std::move(response)]() mutable {
                                  self->respond(std::move(response));
                              });
                    return;
                }
                log_line(std::string(role_name(learner->role)) + " " + std::to_string(learner->id) +
                         " signed in from " + address);
                response = answer(request, http::status::ok,
                                  signed_in_answer(*learner, request_token(token)));
                response.set(http::field::set_cookie,
                             std::string(kCookie) + "=" + token +
                                 "; Path=/; HttpOnly; SameSite=Strict" +
                                 (server.settings.behind_tls_proxy ? "; Secure" : ""));
            }
            net::post(self->stream_.get_executor(),
                      [self, response = std::move(response)]() mutable {
                          self->respond(std::move(response));
                      });
        });
    }

    // `from_form`: the trainer's sign-out form, which is sent on to the sign-in page.
    void sign_out(const Request& request, bool from_form) {
        if (!server_.origin_allowed(request, false))
            return respond(error(request, http::status::forbidden, "this page may not sign out"));
        if (auto token = cookie_value(request[http::field::cookie], kCookie)) {
            try {
                server_.sign_ins.remove(*token);
            } catch (const StorageError& e) {
                log_line(std::string("sign-out: ") + e.what());
                return respond(error(request, http::status::service_unavailable,
                                     "the server cannot reach its database: try again soon"));
            }
        }
        auto response =
            answer(request, from_form ? http::status::see_other : http::status::ok, "{}");
        if (from_form) response.set(http::field::location, "/");
        response.set(http::field::set_cookie,
                     std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0" +
                         (server_.settings.behind_tls_proxy ? "; Secure" : ""));
        respond(std::move(response));
    }

    void respond(Response response) {
        auto shared = std::make_shared<Response>(std::move(response));
        stream_.expires_after(server_.settings.request_time_out);
        http::async_write(stream_, *shared,
                          [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (!shared->keep_alive()) return self->shut();
                              self->read();
                          });
    }

    void shut() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    WebServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string address_;
};

}  // namespace

std::optional<std::int64_t> WebServer::Impl::signed_in(const Request& request) {
    const auto account = signed_in_account(request);
    if (!account) return std::nullopt;
    return account->id;
}

bool WebServer::Impl::has_request_token(const Request& request,
                                        const std::map<std::string, std::string>& form) const {
    const auto token = cookie_value(request[http::field::cookie], kCookie);
    if (!token) return false;
    std::string given(request[kTokenHeader]);
    if (given.empty())
        if (const auto it = form.find(std::string(kTokenField)); it != form.end())
            given = it->second;
    return request_token_matches(*token, given);
}

std::optional<Learner> WebServer::Impl::signed_in_account(const Request& request) {
    const auto token = cookie_value(request[http::field::cookie], kCookie);
    if (!token) return std::nullopt;
    try {
        return account_of_token(*token);
    } catch (const StorageError& e) {
        log_line(e.what());
        return std::nullopt;
    }
}

std::optional<Learner> WebServer::Impl::account_of_token(const std::string& token) {
    const auto sign_in = sign_ins.find(token);
    if (!sign_in) return std::nullopt;
    // A learner removed, or given a new password, since is signed out.
    const std::optional<Learner> learner = storage.learner(sign_in->learner);
    if (!learner || token_key(learner->password_hash) != sign_in->credential) {
        sign_ins.remove(token);
        return std::nullopt;
    }
    return learner;
}

std::optional<bool> WebServer::Impl::still_signed_in(const std::string& token, std::int64_t account,
                                                     Role role) {
    try {
        const auto now = account_of_token(token);
        return now && now->id == account && now->role == role;
    } catch (const StorageError& e) {
        log_line(std::string("sign-in check of a page connection: ") + e.what());
        return std::nullopt;
    }
}

std::vector<const CatalogueCourse*> WebServer::Impl::courses_of(std::int64_t learner) {
    const std::vector<std::string> assigned = storage.assigned_courses(learner);
    std::vector<const CatalogueCourse*> mine;
    for (const CatalogueCourse& course : catalogue.courses())
        if (assigned.empty() ||
            std::find(assigned.begin(), assigned.end(), course.id) != assigned.end())
            mine.push_back(&course);
    return mine;
}

std::string WebServer::Impl::courses_json(std::int64_t learner) {
    const auto mine = courses_of(learner);
    // How far the learner is in each course: their row under its id, else one that an older
    // server kept under the script's path.
    std::map<std::string, driver::Progress> progress;
    for (auto& row : storage.progress_of(learner)) {
        const std::string id = stored_course_id(row.course);
        if (row.course == id || !progress.contains(id)) progress[id] = std::move(row);
    }
    std::map<std::string, int> printouts;
    for (const auto& printout : storage.printouts(learner))
        ++printouts[stored_course_id(printout.course)];
    std::string body = "{\"courses\": [";
    for (const CatalogueCourse* course : mine) {
        const auto saved = progress.find(course->id);
        const bool started = saved != progress.end();
        body += std::string(course == mine.front() ? "" : ", ") +
                "{\"id\": " + json_string(course->id) +
                ", \"title\": " + json_string(course->title) +
                ", \"steps\": " + std::to_string(course->steps) +
                ", \"started\": " + (started ? "true" : "false") +
                ", \"done\": " + std::to_string(started ? saved->second.step : 0) +
                ", \"finished\": " + (started && saved->second.finished ? "true" : "false") +
                ", \"printouts\": " + std::to_string(printouts[course->id]) + "}";
    }
    const auto running = sessions.running_course(learner);
    return body + "], \"running\": " + (running ? json_string(*running) : "null") + "}";
}

void WebServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!acceptor.is_open()) return;
        } else {
            std::make_shared<HttpConnection>(std::move(socket), *this)->start();
        }
        accept();
    });
}

WebServer::WebServer(Storage& storage, ServerSettings settings)
    : impl_(std::make_unique<Impl>(storage, std::move(settings))) {}

WebServer::~WebServer() {
    stop();
    impl_->hashing.join();
}

void WebServer::start() {
    beast::error_code ec;
    const auto address = net::ip::make_address(impl_->settings.address, ec);
    if (ec)
        throw std::runtime_error("--listen: \"" + impl_->settings.address +
                                 "\" is not an IP address (give ADDR:PORT, e.g. 127.0.0.1:8080)");
    const tcp::endpoint endpoint(address, impl_->settings.port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + impl_->settings.address + ":" +
                                 std::to_string(impl_->settings.port) + ": " + ec.message());
    impl_->accept();
}

unsigned short WebServer::port() const {
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

void WebServer::run(bool stop_on_signals) {
    if (stop_on_signals) {
        impl_->signals.add(SIGINT);
        impl_->signals.add(SIGTERM);
        impl_->signals.async_wait([this](beast::error_code ec, int signal) {
            if (ec) return;
            log_line("signal " + std::to_string(signal) + ": stopping");
            stop();
        });
    }
    std::vector<std::thread> threads;
    for (int i = 1; i < impl_->settings.io_threads; ++i)
        threads.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& thread : threads) thread.join();
}

void WebServer::stop() {
    if (impl_->stopped.exchange(true)) return;
    net::post(impl_->acceptor.get_executor(), [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->signals.cancel(ignored);
    });
    impl_->sessions.stop_all();
    impl_->ioc.stop();
}

std::size_t WebServer::running_sessions() const { return impl_->sessions.running(); }

}  // namespace server
