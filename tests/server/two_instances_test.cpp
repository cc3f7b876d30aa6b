// Two `course serve` processes on one PostgreSQL database behind a round-robin balancer. A few
// learners sign in and type the demo's scripted learner; one server is killed outright
// (SIGKILL) while they type. Every learner's page reconnects, the balancer takes it to the
// server that is left, and the course goes on there from the saved step in progress: every
// saved step holds the course state an uninterrupted run has at that step, every learner
// finishes with the uninterrupted run's answers, every progress row decodes, every printout
// is a whole PDF, and pg_amcheck finds nothing wrong in the database.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "driver/progress.h"
#include "driver/session.h"
#include "driver/state_json.h"
#include "platform/pc/errors.h"
#include "platform/pc/key_script.h"
#include "server/accounts.h"
#include "server/catalogue.h"
#include "server/protocol.h"
#include "server/storage.h"
#include "tests/page_client/page_client.h"
#include "tests/server/demo_reference.h"
#include "tests/server/serve_process.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/postgres_server.h"

extern char** environ;

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";
const std::string kCourseProgram = COURSE_EXE;
constexpr int kLearners = 4;

// ---- The uninterrupted run (tests/server/demo_reference.h).

using test_support::Reference;
using test_support::reference_run;

// ---- A round-robin balancer: each connection goes to the next server that accepts it.

class Balancer {
  public:
    explicit Balancer(std::vector<unsigned short> ports)
        : ports_(std::move(ports)), acceptor_(ioc_, {net::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    ~Balancer() {
        ioc_.stop();
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

  private:
    struct Pipe : std::enable_shared_from_this<Pipe> {
        explicit Pipe(tcp::socket client_in)
            : client(std::move(client_in)), server(client.get_executor()) {}
        tcp::socket client, server;
        std::array<char, 16384> up{}, down{};
        void close() {
            boost::system::error_code ignored;
            client.close(ignored);
            server.close(ignored);
        }
        void pump(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
            from.async_read_some(
                net::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer](
                                         boost::system::error_code ec, std::size_t n) {
                    if (ec) return self->close();
                    net::async_write(
                        to, net::buffer(buffer.data(), n),
                        [self, &from, &to, &buffer](boost::system::error_code ec, std::size_t) {
                            if (ec) return self->close();
                            self->pump(from, to, buffer);
                        });
                });
        }
    };

    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) return;
            auto pipe = std::make_shared<Pipe>(std::move(socket));
            connect(pipe, next_++, 0);
            accept();
        });
    }

    void connect(std::shared_ptr<Pipe> pipe, std::size_t turn, std::size_t tried) {
        if (tried == ports_.size()) return pipe->close();
        const tcp::endpoint to(net::ip::make_address("127.0.0.1"), ports_[turn % ports_.size()]);
        pipe->server.async_connect(to, [this, pipe, turn, tried](boost::system::error_code ec) {
            if (ec) {
                boost::system::error_code ignored;
                pipe->server.close(ignored);
                return connect(pipe, turn + 1, tried + 1);
            }
            pipe->pump(pipe->client, pipe->server, pipe->up);
            pipe->pump(pipe->server, pipe->client, pipe->down);
        });
    }

    std::vector<unsigned short> ports_;
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    std::size_t next_ = 0;
    std::thread thread_;
};

// ---- One `course serve` process on the database, started and its port read.

std::unique_ptr<test_support::ServeProcess> serve(const std::string& url,
                                                  const std::filesystem::path& log) {
    auto server = std::make_unique<test_support::ServeProcess>(
        kCourseProgram, std::vector<std::string>{kDemo.string(), "--db", url, "--pace", "0"}, log);
    if (server->port() == 0)
        throw std::runtime_error("course serve did not start: \"" + server->first_line() + "\"\n" +
                                 server->log());
    return server;
}

// ---- A learner at their page: types a key each time the course waits for one.

struct Learner {
    std::string name, cookie;
    std::int64_t id = 0;
    std::atomic<std::size_t> typed = 0;
    std::atomic<int> reconnects = 0;
    std::size_t resumed_at = 0;  // the step the last reconnect went on from
    std::atomic<bool> done = false;
    std::string failure;
};

// A whole PDF: its header, and its end-of-file mark at the end.
bool whole_pdf(std::string pdf) {
    while (!pdf.empty() && (pdf.back() == '\n' || pdf.back() == '\r')) pdf.pop_back();
    return pdf.starts_with("%PDF-") && pdf.ends_with("%%EOF");
}

TEST(TwoInstances, LearnersGoOnOnTheOtherServerWhenOneIsKilledWhileTheyType) {
    const Reference reference = reference_run();
    test_support::PostgresServer postgres;
    const std::string url = postgres.create_database("centre");
    // The servers get a password in their URL (the test's PostgreSQL trusts its socket and
    // ignores it): it must appear in nothing they print or log.
    const std::string with_password =
        "postgresql://course:sekrit-word@/centre" + url.substr(url.find('?'));
    test_support::TempDir dir;
    server::Storage storage(url);
    std::vector<std::unique_ptr<Learner>> learners;
    for (int i = 0; i < kLearners; ++i) {
        auto learner = std::make_unique<Learner>();
        learner->name = "learner" + std::to_string(i);
        learner->id = storage.add_learner(
            learner->name,
            server::hash_password("pw-" + learner->name, server::HashStrength::minimum));
        learners.push_back(std::move(learner));
    }
    auto first = serve(with_password, dir.path() / "first.log");
    const auto second = serve(with_password, dir.path() / "second.log");
    EXPECT_NE(second->first_line().find("postgresql://course@/centre?host="), std::string::npos)
        << second->first_line();
    EXPECT_EQ(second->first_line().find("sekrit"), std::string::npos) << second->first_line();
    Balancer balancer({first->port(), second->port()});
    const test_support::WebAddress front{"127.0.0.1", balancer.port()};

    // Sign-ins first, then the pages: the balancer's turns put the pages on both servers.
    for (auto& learner : learners) {
        const auto answer = test_support::sign_in(front, learner->name, "pw-" + learner->name);
        ASSERT_EQ(answer.status, 200) << answer.body;
        learner->cookie = test_support::cookie_value(answer.cookie);
    }

    std::mutex checked_mutex;
    std::vector<std::string> mismatches;
    // Every saved step must hold the uninterrupted run's course state at that step.
    const auto check_saved = [&](const Learner& learner, const char* when) {
        const auto saved = storage.load_progress(learner.id, server::course_id_of(kDemo));
        if (!saved) return std::optional<std::size_t>();
        const std::size_t step = saved->step;
        if (step >= reference.steps.size() ||
            driver::course_state_json(saved->state) != reference.steps[step].state) {
            std::lock_guard lock(checked_mutex);
            mismatches.push_back(learner.name + " " + when + ": step " + std::to_string(step + 1) +
                                 " holds another course state");
        }
        return std::optional<std::size_t>(step);
    };

    // Pages are opened one after another, so each server gets every other one.
    std::vector<std::unique_ptr<test_support::PageSocket>> pages;
    for (auto& learner : learners) {
        auto page = std::make_unique<test_support::PageSocket>();
        ASSERT_EQ(page->connect(front, learner->cookie, front.origin()), 101);
        page->send(server::wire::page_hello());
        pages.push_back(std::move(page));
    }

    const auto type_course = [&](Learner& learner, std::unique_ptr<test_support::PageSocket> page) {
        auto last_progress = Clock::now();
        std::size_t typed_before_drop = 0;
        bool reconnected = false;
        while (!learner.done) {
            if (Clock::now() - last_progress > 60s) {
                learner.failure = "no progress for 60 s at key " + std::to_string(learner.typed);
                return;
            }
            const int waits = page->model.waits;
            if (page->read_until_waiting(waits + 1, 5s)) {
                last_progress = Clock::now();
                if (reconnected) {
                    // The server now running the course has read the saved progress (a save
                    // the killed server had sent may have landed after the drop, before the
                    // new server took the session): the course goes on from that step.
                    reconnected = false;
                    const auto step = check_saved(learner, "after the reconnect");
                    learner.typed = step ? reference.steps[*step].keys : 0;
                    learner.resumed_at = step.value_or(0);
                    std::lock_guard lock(checked_mutex);
                    std::cout << learner.name << ": connection dropped after " << typed_before_drop
                              << " keys; went on from step " << step.value_or(0) + 1 << " ("
                              << learner.typed << " keys)\n";
                }
                if (learner.typed == reference.keys.size()) continue;  // the course ends itself
                page->send(server::wire::key_message(reference.keys[learner.typed]));
                ++learner.typed;
                continue;
            }
            if (!page->model.ended.empty()) {
                const std::string& said = page->model.ended.back();
                if (said.find("finished") != std::string::npos &&
                    learner.typed == reference.keys.size()) {
                    learner.done = true;
                    return;
                }
                learner.failure = "the session ended: " + said;
                return;
            }
            if (!page->failed) continue;  // only slow
            // The connection dropped: the page connects again (through the balancer).
            if (!reconnected) typed_before_drop = learner.typed;
            reconnected = true;
            ++learner.reconnects;
            for (int attempt = 0;; ++attempt) {
                if (attempt == 50) {
                    learner.failure = "cannot reconnect";
                    return;
                }
                page = std::make_unique<test_support::PageSocket>();
                if (page->connect(front, learner.cookie, front.origin()) == 101) break;
                std::this_thread::sleep_for(100ms * std::min(attempt + 1, 5));
            }
            page->send(server::wire::page_hello());
        }
    };

    std::vector<std::thread> typing;
    for (int i = 0; i < kLearners; ++i)
        typing.emplace_back(type_course, std::ref(*learners[i]), std::move(pages[i]));

    // The kill: once every learner is well into the course (a third of the keys).
    const auto until = Clock::now() + 120s;
    const auto everyone_past = [&](std::size_t keys) {
        for (const auto& learner : learners)
            if (learner->typed < keys && !learner->done && learner->failure.empty()) return false;
        return true;
    };
    while (!everyone_past(reference.keys.size() / 3) && Clock::now() < until)
        std::this_thread::sleep_for(20ms);
    const auto started = Clock::now();
    first->kill();
    for (const auto& learner : learners)
        EXPECT_GT(check_saved(*learner, "at the kill").value_or(0), 0u)
            << learner->name << " has saved steps when the server is killed";

    for (auto& thread : typing) thread.join();
    std::cout
        << "after the kill the learners finished in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
        << " ms\n";

    int moved = 0;
    for (const auto& learner : learners) {
        EXPECT_TRUE(learner->failure.empty()) << learner->name << ": " << learner->failure;
        EXPECT_TRUE(learner->done) << learner->name;
        moved += learner->reconnects;
        if (learner->reconnects > 0) {
            EXPECT_GT(learner->resumed_at, 0u) << learner->name << " went on from a saved step";
        }
        const auto saved = storage.load_progress(learner->id, server::course_id_of(kDemo));
        ASSERT_TRUE(saved) << learner->name;
        EXPECT_TRUE(saved->finished) << learner->name;
        EXPECT_EQ(driver::course_state_json(saved->state), reference.steps.back().state)
            << learner->name << " finished with other answers";
        for (const auto& printout : storage.printouts(learner->id)) {
            const auto pdf = storage.printout(learner->id, printout.id);
            ASSERT_TRUE(pdf);
            EXPECT_TRUE(whole_pdf(*pdf)) << learner->name << ": printout " << printout.id;
        }
        EXPECT_FALSE(storage.printouts(learner->id).empty()) << learner->name << " printed";
    }
    EXPECT_GE(moved, kLearners / 2) << "the learners on the killed server moved";
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    // Every progress row of the database decodes (load_progress reads each one).
    for (const auto& learner : learners) EXPECT_NO_THROW(storage.progress_of(learner->id));

    std::string output;
    EXPECT_EQ(postgres.run_tool(
                  "pg_amcheck",
                  {"--install-missing", "--heapallindexed", "-h", postgres.socket_dir().string(),
                   "-p", std::to_string(postgres.port()), "-U", "course", "centre"},
                  &output),
              0)
        << output;
}

}  // namespace
