// Sign-in pieces: password hashes, tokens and the slowing of failed sign-ins.
#include "server/accounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "server/commands.h"
#include "tests/support/lesson_fixture.h"

namespace {

using namespace std::chrono_literals;

// The hash carries its scheme in its prefix and a fresh salt, so two hashes of one password differ
// and cannot be compared as strings; a check has to go through password_matches.
TEST(Passwords, AreKeptAsArgon2idHashesThatOnlyTheRightPasswordMatches) {
    const std::string password = server::new_password();
    EXPECT_EQ(password.size(), 20u);
    const std::string hash = server::hash_password(password, server::HashStrength::minimum);
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(hash.find(password), std::string::npos);
    EXPECT_TRUE(server::password_matches(hash, password));
    EXPECT_FALSE(server::password_matches(hash, password + "x"));
    EXPECT_FALSE(server::password_matches(hash, ""));
    // Text that is no hash at all must count as a plain mismatch: an exception here would fail the
    // test.
    EXPECT_FALSE(server::password_matches("not a hash", password));
    EXPECT_NE(server::hash_password(password, server::HashStrength::minimum), hash) << "salted";
    EXPECT_NE(server::new_password(), password);
}

TEST(SessionTokens, AreRandom256BitsKeptOnlyAsTheirHash) {
    // The set drops duplicates, so a size of 100 after 100 inserts shows that no token came twice.
    // Each token is 64 lowercase hex digits of 4 bits, which makes the 256 bits.
    std::set<std::string> tokens;
    for (int i = 0; i < 100; ++i) {
        const std::string token = server::new_session_token();
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 100u);
    test_support::TempDir dir;
    server::Storage storage(dir.path() / "server.db");
    const auto learner = storage.add_learner("alice", "hash");
    server::SignIns sign_ins(storage);
    const std::string token = sign_ins.add(learner, "stamp");
    ASSERT_TRUE(sign_ins.find(token));
    EXPECT_EQ(sign_ins.find(token)->learner, learner);
    // add hands out the token itself, while the row is stored under token_key(token). Looking up
    // the raw token in the storage must therefore find nothing, and looking up its key must find
    // the row.
    EXPECT_FALSE(storage.sign_in(token)) << "the database keeps no token";
    EXPECT_TRUE(storage.sign_in(server::token_key(token)));
    std::string guessed = token;
    // Changes one digit and keeps the length and the hex alphabet: an 'a' becomes 'b', any other
    // digit becomes 'a'. The refusal must then come from the value, not from the form.
    guessed[0] = guessed[0] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(sign_ins.find(guessed));
    EXPECT_FALSE(sign_ins.find(token.substr(0, 63)));
    EXPECT_FALSE(sign_ins.find(server::token_key(token))) << "the kept hash is no token";
    sign_ins.remove(token);
    EXPECT_FALSE(sign_ins.find(token));
}

TEST(SignInThrottle, SlowsFailuresPerNameAndPerAddress) {
    // The throttle reads this variable through the lambda, which captures it by reference, so
    // adding to it moves the clock without sleeping. It is declared first because it must outlive
    // the throttle.
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    server::SignInThrottle throttle([&] { return now; }, 3, 300s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 0ms) << "free attempt " << i;
        throttle.failed("alice", "10.0.0.1");
    }
    // The fourth failure in a row and beyond: 1 s, 2 s, 4 s ...
    EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 0ms);
    throttle.failed("alice", "10.0.0.1");
    EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 1000ms);
    EXPECT_EQ(throttle.wait_before("alice", "10.9.9.9"), 1000ms) << "the name is slowed anywhere";
    EXPECT_EQ(throttle.wait_before("bob", "10.0.0.1"), 1000ms)
        << "the address is slowed for any name";
    EXPECT_EQ(throttle.wait_before("bob", "10.9.9.9"), 0ms);
    // Letting the wait run out does not reset the count: the next failure is the fifth and costs 2
    // s, not 1 s again.
    now += 1s;
    EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 0ms);
    throttle.failed("alice", "10.0.0.1");
    EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 2000ms);
    now += 2s;
    throttle.failed("alice", "10.0.0.1");
    EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 4000ms);
    // These bring the row to 36 failures. Doubling from 1 s at the fourth would give 2^32 s, so
    // the result must stop at the 300 s passed to the constructor.
    for (int i = 0; i < 30; ++i) throttle.failed("alice", "10.0.0.1");
    EXPECT_EQ(throttle.wait_before("alice", "10.0.0.1"), 300000ms) << "at most the longest wait";

    now += 301s;
    throttle.succeeded("alice");
    EXPECT_EQ(throttle.wait_before("alice", "10.9.9.9"), 0ms);
    throttle.failed("alice", "10.9.9.9");
    EXPECT_EQ(throttle.wait_before("alice", "10.9.9.9"), 0ms) << "a success starts the name again";
    // This is mallory's first failure, which would be free by name. The wait can only come from
    // the failures still counted for 10.0.0.1.
    throttle.failed("mallory", "10.0.0.1");
    EXPECT_GT(throttle.wait_before("mallory", "10.0.0.1"), 0ms)
        << "a success for one name does not clear the address";
}

TEST(Commands, ListenAddressesAndLearnerNames) {
    EXPECT_EQ(server::parse_listen("127.0.0.1:8080"),
              (std::pair<std::string, unsigned short>{"127.0.0.1", 8080}));
    EXPECT_EQ(server::parse_listen("[::1]:9000"),
              (std::pair<std::string, unsigned short>{"::1", 9000}));
    // In turn: nothing, no host, no port, an empty port, an empty host, colons outside brackets, a
    // port above 65535, no colon after the bracket, and a letter among the digits.
    for (const char* bad :
         {"", "8080", "127.0.0.1", "127.0.0.1:", ":80", "a:b:c", "h:99999", "[::1]8080", "h:8o"})
        EXPECT_FALSE(server::parse_listen(bad)) << bad;
    EXPECT_TRUE(server::valid_learner_name("Ann Lee"));
    for (const std::string& bad : {std::string(), std::string(" ann"), std::string("ann "),
                                   std::string(65, 'a'), std::string("a\nb"), std::string("a\x7f")})
        EXPECT_FALSE(server::valid_learner_name(bad)) << bad;
}

}  // namespace

namespace {

struct CommandRun {
    int status = -1;
    std::string out, err;
};

// Each call builds a new parser and new commands, so one run can affect the next only through the
// database file. Parse errors are not caught here and would fail the test as exceptions.
CommandRun run_command(std::vector<std::string> args) {
    CLI::App app;
    server::Commands commands(app, "demo.toml");
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    app.parse(args);
    std::ostringstream out, err;
    CommandRun run;
    run.status = commands.run(out, err).value_or(-1);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(Commands, TrainersAndLearnersShareNamesButEachCommandKeepsToItsRole) {
    test_support::TempDir dir;
    const std::string db = (dir.path() / "server.db").string();
    ASSERT_EQ(run_command({"learners", "--db", db, "add", "ann"}).status, 0);
    const CommandRun added = run_command({"trainers", "--db", db, "add", "tom"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("trainer \"tom\" added\npassword: "), std::string::npos) << added.out;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The rows run in order on one database: tom must still be a trainer for the refusals and the
    // reset, and is gone after the remove.
    const Case cases[] = {
        {{"learners", "--db", db, "list"}, 0, "ann  added"},
        {{"trainers", "--db", db, "list"}, 0, "tom  added"},
        {{"learners", "--db", db, "add", "tom"}, 1, "the name \"tom\" is taken already"},
        {{"learners", "--db", db, "remove", "tom"}, 1, "there is no learner called \"tom\""},
        {{"learners", "--db", db, "reset", "tom"}, 1, "there is no learner called \"tom\""},
        {{"learners", "--db", db, "progress", "tom"}, 1, "there is no learner called \"tom\""},
        {{"trainers", "--db", db, "remove", "ann"}, 1, "there is no trainer called \"ann\""},
        {{"trainers", "--db", db, "reset", "tom"}, 0, "trainer \"tom\" has a new password"},
        {{"trainers", "--db", db, "remove", "tom"}, 0, "trainer \"tom\" removed\n"},
        {{"trainers", "--db", db, "list"}, 0, ""},
    };
    for (const Case& c : cases) {
        const CommandRun run = run_command(c.args);
        const std::string what = c.args[0] + " " + c.args[3];
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos)
            << what << ": " << run.out << run.err;
    }
    EXPECT_EQ(run_command({"learners", "--db", db, "list"}).out.find("tom"), std::string::npos);
    // ann was never removed, so she is missing from this list because of her role alone.
    EXPECT_EQ(run_command({"trainers", "--db", db, "list"}).out.find("ann"), std::string::npos);
}

}  // namespace
