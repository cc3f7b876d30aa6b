// A load generator for `course serve`: N learners sign in over HTTP, open the page's
// WebSocket and each plays the demo course's scripted learner, a key whenever the page is told
// that the course waits for one. It starts the server as a separate process pinned to its own
// cores (the generator keeps to the others) and reports key press to changed frame (median and
// 99th percentile over every key of every learner), the server's memory per session (its RSS
// growth over N, from /proc), its CPU (from /proc/PID/stat) and every error: failed sign-ins,
// closed connections, frames the page model cannot read, learners that did not reach the end
// in the time given. Figures and how to run it: docs/performance.md.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/key_script.h"
#include "server/accounts.h"
#include "server/protocol.h"
#include "server/storage.h"
#include "tests/page_client/page_model.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// main fills this from the command line and keeps it alive until run returns. Run holds a
// reference to it rather than a copy, and the learners' handlers read it through that reference.
struct Options {
    int learners = 10;
    std::optional<double> pace_ms;  // none: the server's default
    std::filesystem::path course_binary = COURSE_BINARY_DIR "/course";
    std::filesystem::path keys = COURSE_SOURCE_DIR "/courses/demo/keys.txt";
    std::string server_cores = "0,1";
    // One allowance for the sign-ins, the opening of the pages and the typing together, counted
    // from the moment the server has reported its port. It is also the timeout of a learner's
    // sign-in connection.
    double time_limit_s = 600;
    int client_threads = 4;
    // The number of sign-in chains that run starts. Each chain signs in one learner at a time, so
    // this is the most sign-ins the server sees at once.
    int sign_ins_at_once = 4;
    // Learner i of n begins at spread * i / n: with 5 s and 10 learners the starts are 0, 500,
    // 1000 and so on up to 4500 ms, so the last start falls one step before the end of the spread.
    double start_spread_s = 0;            // the learners start typing over this time, evenly apart
    std::filesystem::path latencies_out;  // every latency as "learner key ms" lines, if given
    std::filesystem::path work;           // empty: a new folder in /tmp, removed afterwards
};

// --- Cores and /proc ------------------------------------------------------------------------

// "0,1" or "0-3,6" as a CPU set; nullopt when it names no core or is not such a list.
std::optional<cpu_set_t> parse_cores(const std::string& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream in(list);
    std::string part;
    while (std::getline(in, part, ',')) {
        int first = 0, last = 0;
        char dash = 0;
        std::stringstream range(part);
        // A part is a number, optionally followed by a dash and a second number. For "6" the read
        // of the dash fails and last stays equal to first; for "0-3" it becomes 3 and the loop
        // sets cores 0 to 3.
        if (!(range >> first)) return std::nullopt;
        last = first;
        if (range >> dash && (dash != '-' || !(range >> last))) return std::nullopt;
        // CPU_SET has room for cores 0 to CPU_SETSIZE - 1, so the bounds are checked before any
        // bit is set. A range that runs backwards, such as "3-1", is refused here too.
        if (first < 0 || last < first || last >= CPU_SETSIZE) return std::nullopt;
        for (int core = first; core <= last; ++core) CPU_SET(core, &set);
    }
    if (CPU_COUNT(&set) == 0) return std::nullopt;
    return set;
}

// The resident memory of a process in bytes (VmRSS), 0 when it cannot be read.
std::size_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The line reads like "VmRSS:    5120 kB": stoull skips the blanks and stops at the unit, and
    // 5120 * 1024 gives 5242880 bytes.
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// The CPU time a process used so far (user and system), in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the command name may hold spaces
    // A process that is gone leaves the text empty, so there is no bracket to find and the time
    // counts as 0.
    if (close == std::string::npos) return 0;
    // Skipping the bracket and the blank after it puts the stream at field 3, the process state,
    // which is why the count below starts at 3 and not at 1.
    std::stringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number == 14 || number == 15) ticks += std::stod(field);  // utime, stime
    // The kernel counts these fields in clock ticks. At 100 ticks a second, 250 ticks are 2.5 s,
    // and one tick is the finest step the figure can show.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string pace_text(const Options& options) {
    if (!options.pace_ms) return "the server's default";
    std::ostringstream text;
    text << *options.pace_ms << " ms";
    return text.str();
}

// --- The server process ---------------------------------------------------------------------

class ServerProcess {
  public:
    // Starts `course serve` on a free loopback port, pinned to `cores`, its log in `log`.
    ServerProcess(const Options& options, const std::filesystem::path& db,
                  const std::filesystem::path& log, const cpu_set_t& cores) {
        // Port 0 lets the kernel choose a free port, so the constructor has to learn the number
        // from what the server prints. The strings are built before the fork and must stay
        // unchanged until execv, because argv points into them.
        std::vector<std::string> args = {
            options.course_binary.string(), "serve", "--listen", "127.0.0.1:0", "--db", db.string(),
            "--detached-minutes",           "1"};
        if (options.pace_ms) {
            std::ostringstream pace;
            pace << *options.pace_ms;
            args.insert(args.end(), {"--pace", pace.str()});
        }
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("cannot make a pipe for the server");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot start the server (fork)");
        if (pid_ == 0) {
            ::sched_setaffinity(0, sizeof(cores), &cores);
            ::dup2(out[1], STDOUT_FILENO);
            // The server's error output goes to the log file, while its standard output stays on
            // the pipe for the line that names the port. The file is emptied first, so a reused
            // work folder shows the log of the latest run.
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::close(out[0]);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::perror("load_generator: cannot run the server");
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its copy of the write end, so a server that exits early brings the
        // read below to end of file instead of leaving it blocked for good.
        out_ = ::fdopen(out[0], "r");
        // "course serve: COURSE on http://127.0.0.1:PORT/ (...)"
        char line[4096];
        if (out_ && std::fgets(line, sizeof line, out_)) {
            const std::string text = line;
            const auto at = text.find("http://127.0.0.1:");
            if (at != std::string::npos)
                port_ = static_cast<unsigned short>(std::stoi(text.substr(at + 17)));
        }
        // Port 0 stands for no address read. stop is called by hand because a constructor that
        // throws gets no destructor call, and the child and the pipe would otherwise be left
        // behind.
        if (port_ == 0) {
            stop();
            throw std::runtime_error("the server did not start; its log: " + log.string());
        }
    }
    ~ServerProcess() { stop(); }

    pid_t pid() const { return pid_; }
    unsigned short port() const { return port_; }

    // Stops the server (SIGTERM, then SIGKILL after 30 s); its exit status, -1 when killed.
    int stop() {
        // A second call returns the stored status, which lets run stop the server itself and the
        // destructor follow. The test also keeps -1 away from kill, where it would signal every
        // process the user may signal.
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto give_up = Clock::now() + 30s;
        // With WNOHANG, waitpid returns 0 while the child still runs. Any other result ends the
        // loop, and a collected child leaves its status in the variable.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > give_up) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // A server ended by a signal has no exit status and is reported as -1. run counts anything
        // other than 0 as an error.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        if (out_) std::fclose(out_);
        out_ = nullptr;
        return status_;
    }

  private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    int status_ = -1;
    FILE* out_ = nullptr;
};

// --- One learner ----------------------------------------------------------------------------

std::string form_encode(const std::string& text) {
    std::string out;
    // The bytes are taken as unsigned because isalnum is undefined for negative values and a
    // sign-extended byte would print more than two hex digits. A blank becomes %20, and a two-byte
    // UTF-8 letter becomes two such groups.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

struct Run;

// A learner's page: sign-in, the WebSocket, and the scripted learner's keys, one whenever the
// course waits for a key. Every handler runs on the learner's strand.
class LearnerPage : public std::enable_shared_from_this<LearnerPage> {
  public:
    LearnerPage(Run& run, std::string name, std::string password);

    void sign_in(std::function<void()> done);
    void open(std::function<void()> at_first_wait);
    // Starts the scripted learner after `after` (on the learner's strand).
    void start_typing(std::chrono::milliseconds after);
    void give_up(const std::string& why);  // the time is over

    const std::string& name() const { return name_; }
    // The results from here on are plain fields without a lock. run reads them after it has joined
    // the client threads, when no handler can still change them.
    bool finished() const { return finished_; }
    const std::string& error() const { return error_; }
    const std::vector<double>& latencies_ms() const { return latencies_ms_; }
    // The number (from 0) of the key each latency is of.
    const std::vector<std::size_t>& latency_keys() const { return latency_keys_; }
    int keys_without_change() const { return keys_without_change_; }
    std::size_t keys_sent() const { return next_key_; }
    std::size_t messages() const { return messages_; }

  private:
    void fail(const std::string& why);
    void on_http_connected(beast::error_code ec);
    void on_http_answer(beast::error_code ec);
    void sign_in_done(const std::string& problem);
    void on_connected(beast::error_code ec);
    void on_handshake(beast::error_code ec);
    void read();
    void on_message(Clock::time_point arrived);
    void send_next_key();
    void write(std::string message);
    void write_next();

    // The page refers to the Run it belongs to, so the Run has to outlive it. In run it is
    // declared before the pages.
    Run& run_;
    const std::string name_, password_;
    // The timer and both streams are built on this strand, so their handlers do not overlap
    // although several threads run the io_context. It is declared before them because members are
    // initialised in the order of declaration.
    net::strand<net::io_context::executor_type> strand_;
    net::steady_timer start_timer_;
    beast::tcp_stream http_;
    websocket::stream<beast::tcp_stream> ws_;
    // Used first for the HTTP answer and then for the WebSocket's messages. Each user has to leave
    // it empty for the next.
    beast::flat_buffer buffer_;
    // The request and the response are members because the asynchronous write and read go on using
    // them after the function that started them has returned.
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    std::string cookie_;
    test_support::PageModel model_;
    // The front message is the one being sent and stays here until its write completes. A
    // WebSocket stream allows one write at a time, so later messages queue behind it, and writing_
    // tells whether a write is under way.
    std::deque<std::string> outbox_;
    bool writing_ = false;

    // Both callbacks are emptied as they are called, so each runs at most once. run counts on them
    // to bring its counters down to zero, for learners that fail as well.
    std::function<void()> signed_in_, at_first_wait_;
    // done_ means the page has come to its end for whatever reason; finished_ is set with it when
    // the whole script was typed and the course ended as finished. awaiting_frame_ spans the time
    // from sending a key to its first screen change or the next wait.
    bool typing_ = false, awaiting_frame_ = false, done_ = false, finished_ = false;
    // The index of the next key to send, and therefore also the number of keys sent so far.
    std::size_t next_key_ = 0;
    Clock::time_point sent_at_{};
    std::vector<double> latencies_ms_;
    std::vector<std::size_t> latency_keys_;
    int keys_without_change_ = 0;
    std::size_t messages_ = 0;
    std::string error_;
};

// What the learners share. run fills in the address and the keys before it starts the client
// threads, which afterwards read them without a lock; the counter is atomic because it changes
// while they run.
struct Run {
    const Options& options;
    net::io_context ioc;
    tcp::endpoint server;
    std::string origin;
    std::vector<pc::Key> keys;
    // The encoded form of keys, index for index. It is made in advance so that encoding is no part
    // of the measured latency.
    std::vector<std::string> key_messages;
    std::atomic<int> learners_left = 0;  // learners not yet finished or given up

    explicit Run(const Options& given) : options(given) {}
};

LearnerPage::LearnerPage(Run& run, std::string name, std::string password)
    : run_(run),
      name_(std::move(name)),
      password_(std::move(password)),
      strand_(net::make_strand(run.ioc)),
      start_timer_(strand_),
      http_(strand_),
      ws_(strand_) {}

// The first reason wins. done_ is set before the sockets are closed because closing aborts the
// pending operations, and their handlers must find the page already ended and not report a second
// error or lower learners_left again.
void LearnerPage::fail(const std::string& why) {
    if (done_) return;
    done_ = true;
    error_ = why;
    --run_.learners_left;
    start_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    http_.socket().close(ignored);
    // A page that fails before its first wait still counts as opened. Without this call run would
    // wait for it until the deadline.
    if (at_first_wait_) std::exchange(at_first_wait_, nullptr)();
}

// The timer that calls this does not run on the learner's strand, so the work is handed over to
// it. A learner that is already done by then keeps its result.
void LearnerPage::give_up(const std::string& why) {
    net::dispatch(strand_, [self = shared_from_this(), why] {
        if (!self->done_) self->fail(why);
    });
}

void LearnerPage::sign_in(std::function<void()> done) {
    // The lambda holds a shared pointer to the page, as the handlers after it do, so the page
    // lives as long as an operation is pending. It is mutable so that the callback can be moved
    // out of it.
    net::dispatch(strand_, [self = shared_from_this(), done = std::move(done)]() mutable {
        self->signed_in_ = std::move(done);
        // Set once, this deadline covers the connecting, the request and the answer together.
        self->http_.expires_after(std::chrono::milliseconds(
            static_cast<long long>(self->run_.options.time_limit_s * 1000)));
        self->http_.async_connect(self->run_.server,
                                  [self](beast::error_code ec) { self->on_http_connected(ec); });
    });
}

void LearnerPage::on_http_connected(beast::error_code ec) {
    if (ec) return sign_in_done("sign-in: cannot connect: " + ec.message());
    request_ = {http::verb::post, "/api/sign-in", 11};
    request_.set(http::field::host, run_.origin.substr(7));
    request_.set(http::field::origin, run_.origin);
    request_.set(http::field::content_type, "application/x-www-form-urlencoded");
    request_.body() = "name=" + form_encode(name_) + "&password=" + form_encode(password_);
    // This derives the Content-Length from the body, so it has to come after the body is set.
    request_.prepare_payload();
    http::async_write(
        http_, request_, [self = shared_from_this()](beast::error_code written, std::size_t) {
            if (written) return self->sign_in_done("sign-in: " + written.message());
            http::async_read(
                self->http_, self->buffer_, self->response_,
                [self](beast::error_code read, std::size_t) { self->on_http_answer(read); });
        });
}

void LearnerPage::on_http_answer(beast::error_code ec) {
    // Bytes left here would end up in front of the first WebSocket message, which is read into the
    // same buffer.
    buffer_.clear();
    if (ec) return sign_in_done("sign-in: no answer: " + ec.message());
    if (response_.result_int() != 200)
        return sign_in_done("sign-in: status " + std::to_string(response_.result_int()));
    const std::string cookie(response_[http::field::set_cookie]);
    // Only the name and value go back to the server. "id=abc; Path=/" becomes "id=abc", and a
    // cookie without attributes is kept whole, because find then returns npos.
    cookie_ = cookie.substr(0, cookie.find(';'));
    beast::error_code ignored;
    http_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    http_.close();
    sign_in_done("");
}

// An empty problem means success. The callback runs in both cases, since it lowers the count that
// run waits for and starts the next sign-in of the chain.
void LearnerPage::sign_in_done(const std::string& problem) {
    if (!problem.empty()) fail(problem);
    if (signed_in_) std::exchange(signed_in_, nullptr)();
}

void LearnerPage::open(std::function<void()> at_first_wait) {
    net::dispatch(
        strand_, [self = shared_from_this(), at_first_wait = std::move(at_first_wait)]() mutable {
            // A learner whose sign-in failed has no page to open and reports back at once, which
            // keeps the count of opening pages right.
            if (self->done_) return at_first_wait();
            self->at_first_wait_ = std::move(at_first_wait);
            auto& socket = beast::get_lowest_layer(self->ws_);
            // The 30 seconds cover both the TCP connection and the WebSocket handshake that
            // follows. on_handshake lifts the limit, because an open page may rightly stay silent
            // for longer than that.
            socket.expires_after(30s);
            socket.async_connect(self->run_.server,
                                 [self](beast::error_code ec) { self->on_connected(ec); });
        });
}

void LearnerPage::on_connected(beast::error_code ec) {
    if (ec) return fail("page: cannot connect: " + ec.message());
    // The WebSocket uses a new connection, so the cookie from the sign-in has to travel with its
    // upgrade request. The decorator is kept by the stream and therefore holds copies.
    ws_.set_option(websocket::stream_base::decorator(
        [cookie = cookie_, origin = run_.origin](websocket::request_type& request) {
            request.set(http::field::cookie, cookie);
            request.set(http::field::origin, origin);
        }));
    ws_.async_handshake(run_.origin.substr(7), "/ws",
                        [self = shared_from_this()](beast::error_code handshake) {
                            self->on_handshake(handshake);
                        });
}

void LearnerPage::on_handshake(beast::error_code ec) {
    if (ec) return fail("page: the WebSocket was refused: " + ec.message());
    beast::get_lowest_layer(ws_).expires_never();
    ws_.binary(true);
    // The hello is the first message in the outbox, ahead of any key. Reading starts without
    // waiting for it to be sent; the stream allows one read and one write at the same time.
    write(server::wire::page_hello());
    read();
}

void LearnerPage::start_typing(std::chrono::milliseconds after) {
    start_timer_.expires_after(after);
    start_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        // An error here means that fail cancelled the timer. The test of done_ covers a page that
        // ended when the timer had already fired.
        if (ec || self->done_) return;
        self->typing_ = true;
        // If the course already waits, the first key goes out now. If it does not, nothing is
        // sent, and on_message sends the key when the next wait is announced.
        self->send_next_key();
    });
}

void LearnerPage::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        // The time is taken before anything else so that decoding the message and updating the
        // page model do not add to the latency.
        const auto arrived = Clock::now();
        if (self->done_) return;
        if (ec) {
            if (ec == websocket::error::closed)
                return self->fail("the server closed the page's connection (" +
                                  std::to_string(self->ws_.reason().code) + " " +
                                  self->ws_.reason().reason.c_str() + ")");
            return self->fail("the page's connection broke: " + ec.message());
        }
        self->on_message(arrived);
        // The next read starts after the message is dealt with, so one read is pending at a time
        // and messages are handled in the order they arrived. After the end of the course no
        // further read is started.
        if (!self->done_) self->read();
    });
}

void LearnerPage::on_message(Clock::time_point arrived) {
    using server::wire::Record;
    const std::string message = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    ++messages_;
    // The model has to accept the message first: the parsed records below are used without a check
    // of their own.
    if (!model_.apply(message)) return fail("a frame the page cannot read: " + model_.problem);
    const auto records = server::wire::parse_records(message);
    bool screen = false, waiting = false;
    std::optional<std::string> ended;
    for (const auto& record : *records) {
        switch (static_cast<Record>(record.type)) {
            case Record::mode:
            case Record::colours:
            case Record::text_cells:
            case Record::cursor:
            case Record::graphics_area:
            case Record::text_row:
                screen = true;
                break;
            case Record::waiting:
                waiting = true;
                break;
            case Record::ended:
                ended = std::string(record.payload);
                break;
            default:
                break;
        }
    }
    // The encoder sends only what changed, so a message with screen records changes the screen.
    if (screen && awaiting_frame_) {
        // The first message with screen records ends the measurement, and later ones for the same
        // key add nothing. If that message also announces the next wait, the key is not counted as
        // one without a change, because the flag is already down.
        awaiting_frame_ = false;
        latencies_ms_.push_back(
            std::chrono::duration<double, std::milli>(arrived - sent_at_).count());
        // next_key_ moved on when the key was sent: after the first key it is 1 and the latency
        // belongs to key 0.
        latency_keys_.push_back(next_key_ - 1);
    }
    if (ended) {
        // An end before the script is used up is an error even if the course calls itself
        // finished, since the learner's remaining keys were not played.
        if (next_key_ < run_.keys.size())
            return fail("the course ended after " + std::to_string(next_key_) + " of " +
                        std::to_string(run_.keys.size()) + " keys: " + *ended);
        if (ended->find("finished") == std::string::npos)
            return fail("the course ended with: " + *ended);
        finished_ = true;
        // Set before closing so that the read loop stops and a late time-out does not turn this
        // learner into an error. The empty handler keeps the page alive until the closing
        // handshake is over.
        done_ = true;
        --run_.learners_left;
        ws_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](beast::error_code) {});
        return;
    }
    if (!waiting) return;
    if (awaiting_frame_) {
        ++keys_without_change_;  // the key led to the next wait without changing the screen
        // The flag has to fall before send_next_key below, which sends nothing while a key is
        // still unanswered.
        awaiting_frame_ = false;
    }
    if (at_first_wait_) std::exchange(at_first_wait_, nullptr)();
    // typing_ stays false until start_typing's timer fires, so the first wait of an early page is
    // reported to run but not answered with a key.
    if (typing_) send_next_key();
}

void LearnerPage::send_next_key() {
    // Nothing is sent while the model has seen no wait, while the last key has neither changed the
    // screen nor led to another wait, or when the script is used up. This keeps one key at a time
    // under measurement.
    if (model_.waits == 0 || awaiting_frame_ || next_key_ >= run_.keys.size()) return;
    awaiting_frame_ = true;
    // The clock starts before the message is queued, so the time the generator itself needs for
    // sending is part of the latency.
    sent_at_ = Clock::now();
    write(run_.key_messages[next_key_++]);
}

void LearnerPage::write(std::string message) {
    outbox_.push_back(std::move(message));
    if (!writing_) write_next();
}

void LearnerPage::write_next() {
    writing_ = true;
    // The buffer points into the string at the front of the deque. Adding messages at the back
    // leaves that string where it is, and it is removed once the write has completed.
    ws_.async_write(net::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        self->outbox_.pop_front();
                        if (ec) return self->fail("sending a key failed: " + ec.message());
                        if (!self->outbox_.empty()) self->write_next();
                    });
}

// --- The run --------------------------------------------------------------------------------

double percentile(std::vector<double> sorted, double share) {
    if (sorted.empty()) return 0;
    const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

// Waits until `count` reaches zero or the deadline passes (true when it reached zero).
bool wait_for(std::atomic<int>& count, Clock::time_point deadline) {
    while (count.load() > 0) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Returns 0 when all went well, 1 when a learner or the server failed, and 2 when the settings,
// the key script or the work folder stopped the run before it began.
int run(const Options& options) {
    const auto server_cores = parse_cores(options.server_cores);
    if (!server_cores) {
        std::cerr << "load_generator: --server-cores \"" << options.server_cores
                  << "\" names no cores: give a list such as 0,1 or 0-1\n";
        return 2;
    }
    // The generator keeps off the server's cores.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    // With 8 cores and the server on 0,1 the generator gets 2 to 7. The affinity is set before any
    // thread starts because new threads inherit it; the forked server replaces it with its own.
    for (int core = 0; core < cores; ++core)
        if (!CPU_ISSET(core, &*server_cores)) CPU_SET(core, &mine);
    if (CPU_COUNT(&mine) == 0)
        std::cerr << "load_generator: --server-cores leaves no core for the generator: it "
                     "shares them with the server, and the figures show both\n";
    else
        ::sched_setaffinity(0, sizeof(mine), &mine);

    Run run(options);
    run.learners_left = options.learners;
    try {
        auto script = pc::KeyScript::load(options.keys);
        while (!script.done()) run.keys.push_back(script.next());
    } catch (const std::exception& error) {
        std::cerr << "load_generator: " << error.what() << "\n";
        return 2;
    }
    for (const auto& key : run.keys) run.key_messages.push_back(server::wire::key_message(key));

    // Remembered because the folder may be removed at the end only if it was made here. A folder
    // given with --work stays.
    bool own_work = options.work.empty();
    std::filesystem::path work = options.work;
    if (own_work) {
        char name[] = "/tmp/course-load-XXXXXX";
        if (!::mkdtemp(name)) {
            std::cerr << "load_generator: cannot make a folder in /tmp\n";
            return 2;
        }
        work = name;
    }
    std::filesystem::create_directories(work);
    const auto db = work / "server.db";
    // A work folder used before may still hold a database with the same learner names.
    std::filesystem::remove(db);

    // The learners, with passwords hashed as `course learners add` hashes them.
    const int n = options.learners;
    std::vector<std::string> names(n), passwords(n), hashes(n);
    {
        std::atomic<int> next = 0;
        std::vector<std::thread> hashing;
        for (int t = 0; t < std::min(8, CPU_COUNT(&mine)); ++t)
            hashing.emplace_back([&] {
                // The shared counter gives each index to one thread. The vectors have their full
                // size already, so the threads write to different elements and need no lock.
                for (int i = next++; i < n; i = next++) {
                    char name[32];
                    std::snprintf(name, sizeof name, "learner-%04d", i + 1);
                    names[i] = name;
                    passwords[i] = server::new_password();
                    hashes[i] =
                        server::hash_password(passwords[i], server::HashStrength::interactive);
                }
            });
        for (auto& thread : hashing) thread.join();
        // The hashes are complete once the threads are joined. The storage object ends with this
        // block, before the server is started on the same database.
        server::Storage storage(db);
        for (int i = 0; i < n; ++i) storage.add_learner(names[i], hashes[i]);
    }

    std::cout << "learners " << n << ", pace " << pace_text(options) << ", starting over "
              << options.start_spread_s << " s"
              << ", server on cores " << options.server_cores << ", load average " << load_average()
              << std::endl;

    ServerProcess server(options, db, work / "server.log", *server_cores);
    run.server = tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port());
    run.origin = "http://127.0.0.1:" + std::to_string(server.port());

    const auto deadline = Clock::now() + std::chrono::milliseconds(
                                             static_cast<long long>(options.time_limit_s * 1000));
    std::vector<std::shared_ptr<LearnerPage>> pages;
    for (int i = 0; i < n; ++i)
        pages.push_back(std::make_shared<LearnerPage>(run, names[i], passwords[i]));

    // Without the guard the threads' run calls could return at once, as no operation may be
    // pending yet.
    auto work_guard = net::make_work_guard(run.ioc);
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, options.client_threads); ++t)
        threads.emplace_back([&] { run.ioc.run(); });

    // Every learner's page gives up when the time is over.
    net::steady_timer time_over(run.ioc, deadline);
    time_over.async_wait([&](beast::error_code ec) {
        // A cancelled timer arrives here with an error and must not end any learner. The list of
        // pages no longer changes once the threads run, so it can be walked from a handler.
        if (ec) return;
        for (auto& page : pages)
            page->give_up("did not reach the end in " +
                          std::to_string(static_cast<int>(options.time_limit_s)) + " s");
    });

    // Sign-ins, a few at a time (the server hashes on two threads).
    const auto signing_in = Clock::now();
    std::atomic<int> signing_left = n, next_sign_in = 0, opening_left = n;
    std::function<void()> sign_in_next = [&] {
        // The counter is atomic because chains advance on different client threads. With 10
        // learners and 4 at once, learners 0 to 3 start, every completed sign-in takes the next
        // index, and a chain ends when it draws 10 or more.
        const int i = next_sign_in++;
        if (i >= n) return;
        pages[i]->sign_in([&] {
            --signing_left;
            sign_in_next();
        });
    };
    for (int k = 0; k < std::max(1, options.sign_ins_at_once); ++k) sign_in_next();
    wait_for(signing_left, deadline);
    const double sign_in_s = std::chrono::duration<double>(Clock::now() - signing_in).count();

    // The pages open; once every course waits for its first key, the learners start at once.
    const std::size_t rss_before = resident_bytes(server.pid());
    std::atomic<std::size_t> rss_peak = rss_before;
    std::atomic<bool> sampling = true;
    std::vector<std::pair<Clock::time_point, double>> cpu_samples;  // the sampler's alone
    std::thread sampler([&] {
        while (sampling) {
            // The sampler is the only thread that writes the peak, so reading it and storing it in
            // two steps loses no update.
            rss_peak = std::max(rss_peak.load(), resident_bytes(server.pid()));
            cpu_samples.emplace_back(Clock::now(), cpu_seconds(server.pid()));
            std::this_thread::sleep_for(50ms);
        }
    });
    for (auto& page : pages) page->open([&opening_left] { --opening_left; });
    wait_for(opening_left, deadline);
    const std::size_t rss_open = resident_bytes(server.pid());
    // Read when the pages are open, so the cost of opening them is left out of the CPU figure for
    // the typing.
    const double cpu_start = cpu_seconds(server.pid());
    const auto typing = Clock::now();
    std::printf("every page waits for its first key: typing\n");
    std::fflush(stdout);
    // Each learner starts at their own moment in the spread (evenly apart), or all at once.
    for (int i = 0; i < n; ++i)
        pages[i]->start_typing(std::chrono::milliseconds(
            static_cast<long long>(options.start_spread_s * 1000 * i / n)));

    // Until every learner is done; when the time is over the rest give up.
    wait_for(run.learners_left, deadline);
    const auto typed = Clock::now();
    const double cpu_end = cpu_seconds(server.pid());
    // If the deadline ended the wait above, the learners are giving up on the client threads just
    // now. This short second wait lets them record their errors, while the end of the typing and
    // its CPU time are already taken.
    wait_for(run.learners_left, Clock::now() + 10s);
    sampling = false;
    // The samples have no lock, so they may be read only after the sampler has ended.
    sampler.join();
    // A pending timer counts as work and would keep the client threads busy until the deadline.
    // Together with the release of the guard, this lets them return as soon as the last handler is
    // done.
    net::post(run.ioc, [&] { time_over.cancel(); });
    work_guard.reset();
    // The closing handshakes get a little while; a server that does not answer them is not
    // waited for.
    const auto closing = Clock::now() + 10s;
    while (!run.ioc.stopped() && Clock::now() < closing) std::this_thread::sleep_for(10ms);
    run.ioc.stop();
    for (auto& thread : threads) thread.join();
    const int server_status = server.stop();

    // The figures.
    std::vector<double> latencies;
    std::size_t keys_sent = 0, without_change = 0, messages = 0;
    std::map<std::string, int> errors;
    std::map<std::size_t, int> slow_keys;  // key number: how many learners waited over 50 ms
    int finished = 0;
    for (const auto& page : pages) {
        for (std::size_t i = 0; i < page->latencies_ms().size(); ++i)
            if (page->latencies_ms()[i] > 50) ++slow_keys[page->latency_keys()[i]];
        latencies.insert(latencies.end(), page->latencies_ms().begin(), page->latencies_ms().end());
        keys_sent += page->keys_sent();
        messages += page->messages();
        without_change += static_cast<std::size_t>(page->keys_without_change());
        if (page->finished()) ++finished;
        // Learners with the same error text share one entry, so the report shows each reason once
        // with its count.
        if (!page->error().empty()) ++errors[page->error()];
    }
    // percentile and the maximum in the table both need this order.
    std::sort(latencies.begin(), latencies.end());
    if (!options.latencies_out.empty()) {
        std::ofstream out(options.latencies_out);
        for (int i = 0; i < n; ++i)
            for (std::size_t k = 0; k < pages[i]->latencies_ms().size(); ++k)
                out << i + 1 << ' ' << pages[i]->latency_keys()[k] + 1 << ' '
                    << pages[i]->latencies_ms()[k] << '\n';
    }
    const double typing_s = std::chrono::duration<double>(typed - typing).count();
    // The share is of one core: 3 s of CPU in 10 s of typing are 30 %, and a server that keeps two
    // cores busy shows 200 %.
    const double cpu_percent = typing_s > 0 ? 100.0 * (cpu_end - cpu_start) / typing_s : 0;
    // The growth from the baseline to the peak, shared among all learners, in units of a million
    // bytes: from 50 MB to 130 MB with 20 learners is 4 MB each.
    const double mb_per_session =
        static_cast<double>(rss_peak.load() - std::min(rss_peak.load(), rss_before)) / n / 1e6;
    // The busiest half second: the server's CPU over the sampler's windows of 0.5 s.
    double busiest_percent = 0;
    // Two indexes slide over the samples: b takes the next one and a follows until the two are at
    // most 0.5 s apart. CPU time of 0.35 s within 0.5 s counts as 70 %.
    for (std::size_t a = 0, b = 0; b < cpu_samples.size(); ++b) {
        while (cpu_samples[b].first - cpu_samples[a].first > 500ms) ++a;
        const double wall =
            std::chrono::duration<double>(cpu_samples[b].first - cpu_samples[a].first).count();
        // The first windows are still short, and a few clock ticks in them would give wildly high
        // shares.
        if (wall >= 0.4)
            busiest_percent = std::max(
                busiest_percent, 100.0 * (cpu_samples[b].second - cpu_samples[a].second) / wall);
    }
    int error_count = 0;
    for (const auto& [why, count] : errors) error_count += count;
    // A server that did not exit with 0 adds one error, even when all learners finished.
    if (server_status != 0) ++error_count;

    std::printf("sign-ins: %.1f s for %d learners\n", sign_in_s, n);
    std::printf(
        "server RSS: %.1f MB before the pages, %.1f MB with every page open, %.1f MB at the "
        "most\n",
        rss_before / 1e6, rss_open / 1e6, rss_peak.load() / 1e6);
    std::printf(
        "typing: %.1f s, %zu keys sent, %zu changed the screen, %zu led to the next wait "
        "without a change\n",
        typing_s, keys_sent, latencies.size(), without_change);
    std::printf(
        "server CPU: %.0f %% of a core while the learners typed, %.0f %% in the busiest "
        "half second\n",
        cpu_percent, busiest_percent);
    std::printf(
        "messages from the server: %zu (%.2f a key)\n", messages,
        static_cast<double>(messages) / static_cast<double>(std::max<std::size_t>(1, keys_sent)));
    std::printf("finished: %d of %d; server exit status %d\n", finished, n, server_status);
    for (const auto& [why, count] : errors)
        std::printf("error (%d learners): %s\n", count, why.c_str());
    std::vector<std::pair<int, std::size_t>> slowest;
    for (const auto& [key, count] : slow_keys) slowest.emplace_back(count, key);
    // Sorting through reverse iterators leaves the largest pair first: the keys that were slow for
    // the most learners lead, and of equal counts the later key comes first.
    std::sort(slowest.rbegin(), slowest.rend());
    if (!slowest.empty()) {
        std::printf("keys most often over 50 ms (key number from 1 in the script: learners):");
        for (std::size_t i = 0; i < std::min<std::size_t>(8, slowest.size()); ++i)
            std::printf(" %zu: %d", slowest[i].second + 1, slowest[i].first);
        std::printf("\n");
    }
    std::printf(
        "| learners | keys | median ms | 99th percentile ms | max ms | MB per session | "
        "server CPU %% of a core | errors | typing s |\n");
    // The keys column counts the latencies, that is, the keys that changed the screen. The number
    // of keys sent is in the typing line above and can be higher.
    std::printf("| %d | %zu | %.2f | %.2f | %.2f | %.2f | %.0f | %d | %.1f |\n", n,
                latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99),
                latencies.empty() ? 0.0 : latencies.back(), mb_per_session, cpu_percent,
                error_count, typing_s);
    if (error_count == 0) {
        // After an error the folder is kept even if it was made here, because the log and the
        // database are needed to find the cause.
        if (own_work) std::filesystem::remove_all(work);
    } else {
        std::printf("the server's log and database: %s\n", work.c_str());
    }
    return error_count == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Plays the demo's scripted learner for N learners at once against `course serve`"};
    // The lower limit of 1 also protects the divisions by the number of learners in run.
    app.add_option("--learners,-n", options.learners, "how many learners (default 10)")
        ->check(CLI::Range(1, 10000));
    app.add_option("--pace", options.pace_ms, "the server's --pace in ms (default: the server's)");
    app.add_option("--course-binary", options.course_binary, "the `course` program to serve with");
    app.add_option("--keys", options.keys, "the scripted learner (default: the demo's)");
    app.add_option("--server-cores", options.server_cores, "the server's cores (default 0,1)");
    app.add_option("--time-limit", options.time_limit_s,
                   "seconds after which a learner not at the end is an error (default 600)");
    app.add_option("--client-threads", options.client_threads,
                   "the generator's threads (default 4)");
    app.add_option("--latencies", options.latencies_out,
                   "writes every key's latency to this file (learner, key number, ms)");
    app.add_option("--start-spread", options.start_spread_s,
                   "seconds over which the learners start, evenly apart (default 0: together)");
    app.add_option("--work", options.work, "a folder for the database and the server's log");
    // The macro returns from main by itself when the arguments are wrong or help was asked for.
    CLI11_PARSE(app, argc, argv);
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::cerr << "load_generator: " << error.what() << "\n";
        return 1;
    }
}
