// Roles, request tokens and sign-in over loopback: each case tries to get past a check of the
// server (a learner on the trainer's pages, a POST without its sign-in's token, a session id
// fixed before sign-in, guessing a trainer's password, the cookie's flags) and fails.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/accounts.h"
#include "server/catalogue.h"
#include "server/csrf.h"
#include "server/protocol.h"
#include "server/trainer_pages.h"
#include "server/web_server.h"
#include "tests/page_client/page_client.h"
#include "tests/support/lesson_fixture.h"

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;
using test_support::HttpAnswer;
using test_support::PageSocket;

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";

// A server on a free loopback port with a trainer and two learners; alice has progress and a
// printout.
class TrainerServer : public ::testing::Test {
  protected:
    // Prepares storage and settings but starts no server, so a test can still change the settings
    // before it calls start().
    void SetUp() override {
        storage = std::make_unique<server::Storage>(dir.path() / "server.db");
        const auto hash = [](const char* password) {
            return server::hash_password(password, server::HashStrength::minimum);
        };
        tina = storage->add_learner("tina", hash("tina-pw"), server::Role::trainer);
        alice = storage->add_learner("alice", hash("alice-pw"));
        bob = storage->add_learner("bob", hash("bob-pw"));
        // Derived from the course file's path by the server's own function, so the progress saved
        // here is filed under the id the tests later send in requests.
        course = server::course_id_of(kDemo);
        driver::Progress progress;
        progress.course = course;
        progress.step = 5;
        progress.state.answer_text[1] = "What are your plans?";
        storage->save_progress(alice, progress);
        printout = storage->add_printout(alice, course, "%PDF-1.4 alice's report");
        // Port 0 lets the system pick a free port, so test runs side by side don't collide.
        // start() reads the real one back.
        settings.port = 0;
        settings.course = {kDemo, 0.0, dir.path()};
        settings.hash_strength = server::HashStrength::minimum;
        settings.request_time_out = 2s;
        // The server calls this from its own side while a test moves the time on, which is why now
        // is atomic.
        settings.clock = [this] { return now.load(); };
    }
    // Has to be called before any request: until then port is 0 and web is null.
    void start() {
        web = std::make_unique<test_support::ServingServer>(*storage, settings);
        port = web->port();
    }
    // Destroys the server while the storage, the clock and the directory it works with still
    // exist.
    void TearDown() override { web.reset(); }

    test_support::WebAddress address() const { return {"127.0.0.1", port}; }

    // Sends one request with the cookie given; an empty cookie means no sign-in. Extra headers are
    // for cases that carry the token outside the form.
    HttpAnswer request(http::verb method, const std::string& target, const std::string& cookie,
                       const std::string& body = "",
                       std::map<std::string, std::string> headers = {}) {
        test_support::HttpRequest req;
        req.method = method;
        req.target = target;
        req.cookie = cookie;
        req.body = body;
        // The origin is the server's own in every request made here, so a refusal comes down to
        // the cookie, the role or the token.
        req.origin = address().origin();
        req.headers = std::move(headers);
        return test_support::http_request(address(), req);
    }
    HttpAnswer get(const std::string& target, const std::string& cookie) {
        return request(http::verb::get, target, cookie);
    }

    // The two values belong together: a token is accepted only with the cookie of the same
    // sign-in.
    struct SignedIn {
        std::string cookie;  // "course_session=..."
        std::string token;   // the request token the sign-in answered with
    };
    // Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. After a
    // failed sign-in the caller gets whatever was found, possibly empty strings.
    SignedIn sign_in(const std::string& name, const std::string& password) {
        const HttpAnswer answer = test_support::sign_in(address(), name, password);
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
        SignedIn signed_in{test_support::cookie_value(answer.cookie), ""};
        // The key includes the opening quote of the value, so the 64 characters after it are the
        // token itself. If the key is absent the token stays empty.
        const std::string key = "\"request_token\": \"";
        if (const auto at = answer.body.find(key); at != std::string::npos)
            signed_in.token = answer.body.substr(at + key.size(), 64);
        return signed_in;
    }

    // Reads the storage directly, not through a page, so a refused request is judged by what is
    // stored and not only by its status.
    bool alice_has_progress() { return storage->load_progress(alice, course).has_value(); }

    test_support::TempDir dir;
    std::unique_ptr<server::Storage> storage;
    std::int64_t tina = 0, alice = 0, bob = 0;
    std::string course, printout;
    server::ServerSettings settings;
    // The sign-in throttle's clock, moved on by the tests.
    std::atomic<std::chrono::steady_clock::time_point> now = std::chrono::steady_clock::now();
    std::unique_ptr<test_support::ServingServer> web;
    unsigned short port = 0;
};

std::string url(const std::string& text) { return server::url_encode(text); }

TEST_F(TrainerServer, ALearnerOrNoSignInGetsNoTrainersPage) {
    start();
    const SignedIn learner = sign_in("alice", "alice-pw");
    const SignedIn trainer = sign_in("tina", "tina-pw");
    // The last path doesn't exist and still has to give 403 instead of 404, so the role is checked
    // before the path is looked up and a learner can't find out which pages there are.
    const std::vector<std::string> pages = {
        "/trainer",
        "/trainer/",
        "/trainer/learners.csv",
        "/trainer/learner?name=alice",
        "/trainer/reset?learner=alice&course=" + url(course),
        "/trainer/printouts/" + printout + ".pdf",
        "/trainer/trainer.css",
        "/trainer/watch?learner=alice",
        "/trainer/no-such-page",
    };
    for (const std::string& page : pages) {
        const HttpAnswer as_learner = get(page, learner.cookie);
        EXPECT_EQ(as_learner.status, 403) << page;
        // The status alone would not show a leak, so the body is searched for the printout's text
        // and for alice's stored answer as well.
        EXPECT_EQ(as_learner.body.find("alice's report"), std::string::npos) << page;
        EXPECT_EQ(as_learner.body.find("What are your plans"), std::string::npos) << page;
        EXPECT_EQ(get(page, "").status, 403) << page << " without a sign-in";
        // A cookie of the right form and length that belongs to no sign-in is treated like no
        // cookie at all.
        EXPECT_EQ(get(page, "course_session=" + std::string(64, '7')).status, 403) << page;
    }
    // The trainer gets them (the watch page is not among these).
    for (const char* page : {"/trainer/", "/trainer/learners.csv", "/trainer/learner?name=alice",
                             "/trainer/trainer.css"})
        EXPECT_EQ(get(page, trainer.cookie).status, 200) << page;
    // A learner's POST with their own valid token is still no trainer's.
    const HttpAnswer reset =
        request(http::verb::post, "/trainer/reset", learner.cookie,
                "learner=alice&course=" + url(course) + "&request_token=" + learner.token);
    // The token matches the cookie here, so only the role can be the ground for refusal.
    EXPECT_EQ(reset.status, 403);
    EXPECT_TRUE(alice_has_progress());
}

// There are two routes to the same printout: the trainer's checks the role, the learner's checks
// ownership.
TEST_F(TrainerServer, ATrainerReadsAnyLearnersPrintoutAndALearnerOnlyTheirOwn) {
    start();
    const SignedIn trainer = sign_in("tina", "tina-pw");
    const SignedIn bob_in = sign_in("bob", "bob-pw");
    const SignedIn alice_in = sign_in("alice", "alice-pw");
    const HttpAnswer pdf = get("/trainer/printouts/" + printout + ".pdf", trainer.cookie);
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.type, "application/pdf");
    EXPECT_EQ(pdf.body, "%PDF-1.4 alice's report");
    // Has the form of a printout id but names none, so even a trainer gets 404.
    EXPECT_EQ(get("/trainer/printouts/" + std::string(32, 'a') + ".pdf", trainer.cookie).status,
              404);
    // On the learner's route another person's printout gives 404, the same as one that doesn't
    // exist, so bob can't tell that the id is real. On the trainer's route his role already stops
    // him with 403.
    EXPECT_EQ(get("/printouts/" + printout + ".pdf", bob_in.cookie).status, 404);
    EXPECT_EQ(get("/trainer/printouts/" + printout + ".pdf", bob_in.cookie).status, 403);
    EXPECT_EQ(get("/printouts/" + printout + ".pdf", alice_in.cookie).status, 200);
    // The learner's page lists the printout with its link for the trainer.
    EXPECT_NE(get("/trainer/learner?name=alice", trainer.cookie)
                  .body.find("/trainer/printouts/" + printout + ".pdf"),
              std::string::npos);
}

TEST_F(TrainerServer, ATrainersSignInGoesToTheTrainersPagesAndRunsNoCourse) {
    start();
    const HttpAnswer answer = test_support::sign_in(address(), "tina", "tina-pw");
    ASSERT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("\"role\": \"trainer\""), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("\"page\": \"/trainer/\""), std::string::npos) << answer.body;
    const std::string cookie = test_support::cookie_value(answer.cookie);
    // connect returns the HTTP status of the WebSocket handshake. The trainer is turned away with
    // 403 where a learner gets 101, the switch to the socket, and no course session is left
    // running.
    EXPECT_EQ(PageSocket().connect(address(), cookie, address().origin()), 403);
    EXPECT_EQ(web->running_sessions(), 0u);
    const HttpAnswer learner = test_support::sign_in(address(), "alice", "alice-pw");
    // A learner's sign-in names the course page instead, so the page to open follows from the
    // role.
    EXPECT_NE(learner.body.find("\"page\": \"/\""), std::string::npos) << learner.body;
    EXPECT_EQ(PageSocket().connect(address(), test_support::cookie_value(learner.cookie),
                                   address().origin()),
              101);
}

TEST_F(TrainerServer, APostWithoutItsSignInsTokenIsRefusedAndChangesNothing) {
    start();
    const SignedIn trainer = sign_in("tina", "tina-pw");
    // Two sign-ins of one account are both valid at once but have different tokens, which shows
    // that a token is tied to the sign-in and not to the person.
    const SignedIn other = sign_in("tina", "tina-pw");  // the same trainer, another sign-in
    const SignedIn learner = sign_in("bob", "bob-pw");
    ASSERT_EQ(trainer.token.size(), 64u);
    // Fatal, because with equal tokens the case of another sign-in's token below would be a valid
    // request.
    ASSERT_NE(trainer.token, other.token);
    const std::string form = "learner=alice&course=" + url(course);
    std::string wrong = trainer.token;
    // Changes one character and keeps the length. Choosing between a and b guarantees a difference
    // whatever stood there before.
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        std::string body;
        std::map<std::string, std::string> headers;
    };
    // Each case sends the trainer's valid cookie and a correct form, so the token is the only
    // thing wrong. The short one is the right token less its last character, 63 of 64, so a
    // matching prefix is not enough.
    const std::vector<Case> cases = {
        {"no token", form, {}},
        {"an empty token", form + "&request_token=", {}},
        {"another sign-in's token", form + "&request_token=" + other.token, {}},
        {"a learner's token", form + "&request_token=" + learner.token, {}},
        {"a wrong token", form + "&request_token=" + wrong, {}},
        {"a short token", form + "&request_token=" + trainer.token.substr(0, 63), {}},
        {"the session token itself",
         form + "&request_token=" + trainer.cookie.substr(trainer.cookie.find('=') + 1),
         {}},
        {"a wrong token in the header", form, {{"X-Request-Token", wrong}}},
    };
    for (const Case& c : cases) {
        const HttpAnswer refused =
            request(http::verb::post, "/trainer/reset", trainer.cookie, c.body, c.headers);
        EXPECT_EQ(refused.status, 403) << c.what;
        // Checked after every case, because a handler that deleted first and refused afterwards
        // would still answer 403. The accepted reset has to come after this loop, as it removes
        // the progress being watched.
        EXPECT_TRUE(alice_has_progress()) << c.what;
    }
    // The sign-out is a POST too: without the token the sign-in stays.
    EXPECT_EQ(request(http::verb::post, "/api/sign-out", trainer.cookie).status, 403);
    EXPECT_EQ(request(http::verb::post, "/api/sign-out", trainer.cookie, "",
                      {{"X-Request-Token", other.token}})
                  .status,
              403);
    // The sign-in still answers, so neither refused sign-out ended it.
    EXPECT_EQ(get("/api/me", trainer.cookie).status, 200);

    // With its own token, in the form or the header, the request goes through.
    const HttpAnswer reset = request(http::verb::post, "/trainer/reset", trainer.cookie,
                                     form + "&request_token=" + trainer.token);
    EXPECT_EQ(reset.status, 303) << reset.body;
    EXPECT_TRUE(reset.location.starts_with("/trainer/learner?name=alice")) << reset.location;
    EXPECT_FALSE(alice_has_progress());
    // This sign-out sends the token in the header and gets a plain 200, while the form version
    // below is redirected with 303.
    EXPECT_EQ(request(http::verb::post, "/api/sign-out", trainer.cookie, "",
                      {{"X-Request-Token", trainer.token}})
                  .status,
              200);
    // The same cookie that gave 200 above now gives 401, so the sign-in has ended on the server
    // and not just in the browser.
    EXPECT_EQ(get("/api/me", trainer.cookie).status, 401);
    // The trainer's sign-out form is sent on to the sign-in page.
    const HttpAnswer form_out =
        request(http::verb::post, "/api/sign-out", other.cookie, "request_token=" + other.token);
    // The second sign-in still works after the first was signed out, as each ends on its own.
    EXPECT_EQ(form_out.status, 303);
    EXPECT_EQ(form_out.location, "/");
}

TEST_F(TrainerServer, TheRequestTokenIsTheOneOfTheSignInAndKnownToThePage) {
    start();
    const SignedIn alice_in = sign_in("alice", "alice-pw");
    // The session id is the part of the cookie after the equals sign, without the cookie's name.
    const std::string session = alice_in.cookie.substr(alice_in.cookie.find('=') + 1);
    // The token can be computed from the session id alone. It must differ from token_key of the
    // same id, or each page would print the key under which the sign-in is kept.
    EXPECT_EQ(alice_in.token, server::request_token(session));
    EXPECT_NE(alice_in.token, server::token_key(session)) << "not the key sign-ins are kept by";
    // The full body is compared, so a renamed, added or reordered field fails here.
    EXPECT_EQ(
        get("/api/me", alice_in.cookie).body,
        "{\"name\": \"alice\", \"role\": \"learner\", \"page\": \"/\", \"request_token\": \"" +
            alice_in.token + "\"}");
    const SignedIn trainer = sign_in("tina", "tina-pw");
    const HttpAnswer table = get("/trainer/", trainer.cookie);
    // The page carries the token twice: in a meta element and as a hidden field of the sign-out
    // form.
    EXPECT_NE(table.body.find("<meta name=\"request-token\" content=\"" + trainer.token + "\">"),
              std::string::npos);
    EXPECT_NE(table.body.find("name=\"request_token\" value=\"" + trainer.token + "\""),
              std::string::npos)
        << "the sign-out form carries it";
}

TEST_F(TrainerServer, ASessionIdBroughtToTheSignInIsNotTakenOn) {
    start();
    // An id of the right length that the server never gave out. The other one tried, bob's cookie,
    // is from a real sign-in.
    const std::string fixed = "course_session=" + std::string(64, 'f');
    const SignedIn earlier = sign_in("bob", "bob-pw");  // one the attacker has of their own
    for (const std::string& brought : {fixed, earlier.cookie}) {
        // Built by hand because the sign-in helper takes no cookie, and bringing one along is the
        // point of this test.
        test_support::HttpRequest req;
        req.method = http::verb::post;
        req.target = "/api/sign-in";
        req.body = "name=tina&password=tina-pw";
        req.origin = address().origin();
        req.cookie = brought;
        const HttpAnswer answer = test_support::http_request(address(), req);
        ASSERT_EQ(answer.status, 200) << answer.body;
        const std::string given = test_support::cookie_value(answer.cookie);
        EXPECT_NE(given, brought) << "the sign-in sets a new session id";
        // Both strings include the cookie's name, so equal sizes mean the new id is as long as the
        // one brought.
        EXPECT_EQ(given.size(), brought.size());
        EXPECT_EQ(get("/trainer/", brought).status, 403) << "the brought one is no trainer's";
        // For bob's cookie this also shows that signing in over an existing sign-in ends the old
        // one: it was valid before and now gives 401.
        EXPECT_EQ(get("/api/me", brought).status, 401) << "and signs no one in";
        EXPECT_EQ(get("/trainer/", given).status, 200);
    }
}

TEST_F(TrainerServer, GuessingATrainersPasswordIsSlowedAndTheRightOneWaits) {
    start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test_support::sign_in(address(), "tina", "guess" + std::to_string(i)).status,
                  401);
    // The fourth wrong guess is still answered with 401. The slowing shows only on the fifth
    // attempt.
    EXPECT_EQ(test_support::sign_in(address(), "tina", "guess3").status, 401);
    const HttpAnswer slowed = test_support::sign_in(address(), "tina", "tina-pw");
    // The right password is refused too while the wait lasts. Otherwise a guesser could ignore the
    // delay and recognise a hit by its different answer.
    EXPECT_EQ(slowed.status, 429) << slowed.body;
    EXPECT_FALSE(slowed.retry_after.empty());
    // No cookie comes with the 429, so the correct password has not quietly signed anyone in.
    EXPECT_TRUE(slowed.cookie.empty());
    // Moves the fake clock on by exactly the seconds the server asked for, so the test doesn't
    // really wait, and the announced delay has to be enough.
    now = now.load() + std::chrono::seconds(std::stoi(slowed.retry_after));
    const HttpAnswer after = test_support::sign_in(address(), "tina", "tina-pw");
    EXPECT_EQ(after.status, 200) << after.body;
    EXPECT_NE(after.body.find("/trainer/"), std::string::npos);
}

// The parameter tells whether the server is set up to run behind a TLS proxy. The accounts and
// helpers come from TrainerServer.
class TrainerCookieFlags : public TrainerServer, public ::testing::WithParamInterface<bool> {};

TEST_P(TrainerCookieFlags, AreStrictHttpOnlyForTheWholeSiteAndSecureBehindTls) {
    // Has to be set before start(), which hands the settings to the server.
    settings.behind_tls_proxy = GetParam();
    start();
    for (const char* name : {"tina", "alice"}) {
        test_support::HttpRequest req;
        req.method = http::verb::post;
        req.target = "/api/sign-in";
        // The passwords in SetUp follow the pattern name plus -pw, so one line serves both roles.
        req.body = std::string("name=") + name + "&password=" + name + "-pw";
        // The connection is plain HTTP either way. Only the origin's scheme changes, as a browser
        // in front of a TLS proxy would send https.
        req.origin = (GetParam() ? "https://" : "http://") + address().authority();
        const HttpAnswer answer = test_support::http_request(address(), req);
        ASSERT_EQ(answer.status, 200) << name << ": " << answer.body;
        const std::string& cookie = answer.cookie;
        EXPECT_TRUE(cookie.starts_with("course_session=")) << cookie;
        for (const char* flag : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
            EXPECT_NE(cookie.find(flag), std::string::npos) << name << ": " << flag;
        // Checks both directions: Secure must be there behind TLS and absent without it, since a
        // browser may drop a Secure cookie that arrives over plain HTTP.
        EXPECT_EQ(cookie.find("; Secure") != std::string::npos, GetParam()) << name << cookie;
        // Without a Domain attribute a browser sends the cookie only to the host that set it, not
        // to its subdomains.
        EXPECT_EQ(cookie.find("Domain"), std::string::npos) << "for this host alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Proxy, TrainerCookieFlags, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BehindTls" : "Plain"; });

// Bob is used because SetUp stores no progress for him, so whatever is found later was saved by
// the session run in this test.
TEST_F(TrainerServer, AResetEndsTheLearnersRunningSessionFirstAndNothingSavesOverIt) {
    start();
    const SignedIn trainer = sign_in("tina", "tina-pw");
    const SignedIn bob_in = sign_in("bob", "bob-pw");
    PageSocket page;
    ASSERT_EQ(page.connect(address(), bob_in.cookie, address().origin()), 101);
    page.send(server::wire::page_hello());
    // Waits are counted from the start of the connection: 1 before the first key and 12 after the
    // eleventh. Sending a key only once the last was taken keeps the run in step with the test.
    ASSERT_TRUE(page.read_until_waiting(1));
    int waits = 1;
    // Through the call phases menu to the first box text.
    for (const char* key : {" ", " ", "1", " ", "2", " ", "3", " ", "4", " ", "5"}) {
        page.send(server::wire::key_message(key));
        ASSERT_TRUE(page.read_until_waiting(++waits)) << key;
    }
    const auto before = storage->load_progress(bob, course);
    ASSERT_TRUE(before.has_value()) << "the running course saved its step";
    // The step must be above the beginning, or the comparison at the end could not tell a restart
    // from a run that went on.
    ASSERT_GE(before->step, 2u);
    const HttpAnswer reset =
        request(http::verb::post, "/trainer/reset", trainer.cookie,
                "learner=bob&course=" + url(course) + "&request_token=" + trainer.token);
    EXPECT_EQ(reset.status, 303) << reset.body;
    // The learner's page is told; the run ended before the progress went.
    for (int i = 0; i < 50 && page.model.ended.empty() && page.read_one(200ms);) ++i;
    // The loop above reads at most 50 messages and gives up when a read fails, so a missing notice
    // fails here instead of hanging the test.
    ASSERT_FALSE(page.model.ended.empty());
    EXPECT_NE(page.model.ended.back().find("reset your progress"), std::string::npos)
        << page.model.ended.back();
    // With the run gone and the progress deleted, nothing is left that could write bob's old step
    // back.
    EXPECT_EQ(web->running_sessions(), 0u);
    EXPECT_FALSE(storage->load_progress(bob, course).has_value());
    // Keys that would finish the step in progress, had its run gone on.
    for (int i = 0; i < 9; ++i) page.send(server::wire::key_message(" "));
    // A save that must not happen gives no signal to wait for, so the test allows it 300 ms to
    // show up before looking again.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(storage->load_progress(bob, course).has_value()) << "nothing saved over it";

    // The learner comes back to the course's first screen.
    PageSocket again;
    // The old cookie is still accepted: a reset ends the running course but not the sign-in.
    ASSERT_EQ(again.connect(address(), bob_in.cookie, address().origin()), 101);
    again.send(server::wire::page_hello());
    ASSERT_TRUE(again.read_until_text("CALL PHASES"));
    const auto restarted = storage->load_progress(bob, course);
    ASSERT_TRUE(restarted.has_value());
    // The new run has saved progress of its own, so its presence is expected. The lower step shows
    // that it began afresh and did not resume.
    EXPECT_LT(restarted->step, before->step);
}

}  // namespace
