// The server's database: learners, progress and printouts, kept apart per learner, and the
// clear messages for a database that cannot be used.
#include "server/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/pc/errors.h"
#include "server/state_codec.h"
#include "tests/server/storage_backends.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using server::Storage;
using server::StorageError;
using test_support::Backend;
using test_support::BackendCase;
using test_support::FreshDatabase;

// Every case of this suite runs on a SQLite file and on a PostgreSQL database.
class StorageOnBoth : public testing::TestWithParam<BackendCase> {
  protected:
    FreshDatabase database_{GetParam().backend};
    const std::string& target() const { return database_.target(); }
};
INSTANTIATE_TEST_SUITE_P(Backends, StorageOnBoth, testing::ValuesIn(test_support::kBackends),
                         test_support::CaseName{});

frame::CourseState some_state() {
    frame::CourseState state;
    state.next_step = 3.5f;
    // The length is given because a plain C string would end at the zero byte after "Press ".
    state.prompt_text = std::string("Press \0\xff\xdb key", 12);
    state.answer_text[0] = "first answer";
    state.answer_text[40] = "\x01\x02";
    state.frame_picture = {0, 1, 2, 254, 255};
    state.exercise_result = -1;
    return state;
}

// Not finished, and with an empty screen. Saves for one learner with the default course go to the
// same record, so a later one replaces the earlier.
driver::Progress progress_at(std::size_t step, const std::string& course = "/courses/demo.toml") {
    return driver::Progress{course, step, false, "UNIT1.DAT", some_state(), {}};
}

TEST(CourseStateCodec, KeepsEveryFieldByteForByteAndRefusesDamage) {
    const frame::CourseState state = some_state();
    const std::string bytes = server::encode_course_state(state);
    const frame::CourseState back = server::decode_course_state(bytes);
    // Encoding the decoded state again and comparing the bytes covers each encoded field without a
    // field-by-field comparison.
    EXPECT_EQ(server::encode_course_state(back), bytes);
    EXPECT_EQ(back.prompt_text, state.prompt_text);
    EXPECT_EQ(back.frame_picture, state.frame_picture);
    EXPECT_EQ(back.next_step, 3.5f);
    // Cut to nothing, near the beginning, at the half and one byte short: the decoder must refuse
    // a part rather than return a state with its tail left at defaults.
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_THROW(server::decode_course_state(bytes.substr(0, cut)), pc::CourseDataError) << cut;
    std::string renamed = bytes;
    // Only the first letter of the stored field name changes, to "qrompt_text". The bytes still
    // have the right length, so the refusal shows that names are checked and not just sizes.
    renamed[renamed.find("prompt_text")] = 'q';
    EXPECT_THROW(server::decode_course_state(renamed), pc::CourseDataError);
    EXPECT_THROW(server::decode_course_state(bytes + "x"), pc::CourseDataError);
}

TEST_P(StorageOnBoth, LearnersProgressAndPrintoutsBelongToTheirLearner) {
    Storage storage(target());
    const auto alice = storage.add_learner("alice", "hash-a");
    const auto bob = storage.add_learner("bob", "hash-b");
    EXPECT_THROW(storage.add_learner("alice", "again"), StorageError);
    ASSERT_EQ(storage.learners().size(), 2u);
    EXPECT_EQ(storage.learner("alice")->id, alice);
    EXPECT_EQ(storage.learner(bob)->name, "bob");

    storage.save_progress(alice, progress_at(2));
    // The second save replaces the first, so one learner and course have one record, now at step
    // 4.
    storage.save_progress(alice, progress_at(4));
    const auto saved = storage.load_progress(alice, "/courses/demo.toml");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->step, 4u);
    EXPECT_EQ(saved->open_text, "UNIT1.DAT");
    EXPECT_EQ(server::encode_course_state(saved->state), server::encode_course_state(some_state()));
    EXPECT_FALSE(storage.load_progress(bob, "/courses/demo.toml")) << "bob has none";
    EXPECT_FALSE(storage.load_progress(alice, "/courses/other.toml"));

    const std::string pdf = std::string("%PDF-1.5\n\0binary\xff", 18);
    const std::string id = storage.add_printout(alice, "/courses/demo.toml", pdf);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(storage.printout(alice, id), pdf);
    EXPECT_FALSE(storage.printout(bob, id)) << "another learner's printout is not found";
    EXPECT_EQ(storage.printouts(bob).size(), 0u);
    EXPECT_EQ(storage.printouts(alice).size(), 1u);

    EXPECT_TRUE(storage.set_password_hash("bob", "hash-b2"));
    EXPECT_FALSE(storage.set_password_hash("carol", "x"));
    EXPECT_TRUE(storage.remove_learner("alice"));
    EXPECT_FALSE(storage.remove_learner("alice"));
    // The numeric id is still used after the account is gone: asking with it gives nothing rather
    // than an error.
    EXPECT_FALSE(storage.printout(alice, id)) << "printouts go with their learner";
    EXPECT_TRUE(storage.progress_of(alice).empty()) << "progress goes with its learner";
}

TEST(Storage, KeepsItsDataInOneFileWithAWriteAheadLog) {
    test_support::TempDir dir;
    const auto file = dir.path() / "server.db";
    {
        // The block closes the storage before the file is opened directly, so what is read comes
        // from the file and not from a live connection.
        Storage storage(file);
        storage.add_learner("alice", "h");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(Storage(file).learners().size(), 1u) << "opened again, the learner is there";
}

TEST_P(StorageOnBoth, AKilledServerKeepsEveryStepSavedBeforeIt) {
    const std::filesystem::path file = target();
    std::int64_t learner = 0;
    {
        // Closed again before the fork: neither an SQLite nor a PostgreSQL connection may be
        // carried into a child process, so parent and child open their own.
        Storage storage(file);
        learner = storage.add_learner("alice", "h");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Storage storage(file);
        for (std::size_t step = 1; step <= 5; ++step)
            storage.save_progress(learner, progress_at(step));
        // SIGKILL cannot be caught, so nothing is flushed or closed: steps 1 to 5 survive only if
        // each save was committed before save_progress returned.
        raise(SIGKILL);  // no destructor, no clean close
        // Reached only if raise fails. _exit skips the exit handlers inherited from the test
        // process, and the WIFSIGNALED check then fails.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    Storage storage(file);
    const auto saved = storage.load_progress(learner, "/courses/demo.toml");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->step, 5u);
}

// Gives the message of a failed open, or "" if it worked. Exceptions of other types pass through
// and fail the test, so the callers also check that StorageError is what is thrown.
std::string open_error(const std::filesystem::path& file) {
    try {
        Storage storage(file, 100);
    } catch (const StorageError& error) {
        return error.what();
    }
    return "";
}

TEST(Storage, KeepsTheScreenWithTheProgressAndOpensADatabaseOfTheFirstSchema) {
    test_support::TempDir dir;
    const auto file = dir.path() / "server.db";
    driver::Progress progress = progress_at(3);
    progress.screen = {0, 1, 2, 0, 255, 254, 0};
    std::int64_t learner = 0;
    {
        Storage storage(file);
        learner = storage.add_learner("alice", "h");
        storage.save_progress(learner, progress);
        EXPECT_EQ(storage.load_progress(learner, progress.course)->screen, progress.screen);
        progress.screen.assign(40000, 7);  // a whole screen
        storage.save_progress(learner, progress);
        EXPECT_EQ(storage.load_progress(learner, progress.course)->screen, progress.screen);
    }
    // A database of the first schema has no screen column: it gains one and its progress
    // starts on a blank screen. Neither the first nor the second knew roles: everyone in them
    // stays a learner.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Turns the current file back into one of the first schema: the two newer columns go and the
    // stored number says 1, which makes the next open upgrade it.
    for (const char* older :
         {"ALTER TABLE progress DROP COLUMN screen", "ALTER TABLE learners DROP COLUMN role",
          "UPDATE meta SET value = '1' WHERE key = 'schema'"})
        ASSERT_EQ(sqlite3_exec(other, older, nullptr, nullptr, nullptr), SQLITE_OK) << older;
    sqlite3_close(other);
    Storage storage(file);
    const auto old = storage.load_progress(learner, progress.course);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->step, 3u);
    EXPECT_TRUE(old->screen.empty());
    EXPECT_EQ(storage.learner("alice")->role, server::Role::learner);
    storage.save_progress(learner, progress);
    EXPECT_EQ(storage.load_progress(learner, progress.course)->screen, progress.screen);
    EXPECT_EQ(storage.learner(storage.add_learner("tom", "h", server::Role::trainer))->role,
              server::Role::trainer);
    EXPECT_THROW(storage.add_learner("tom", "h"), server::StorageError) << "one name space";
}

TEST(Storage, OpensADatabaseOfTheSecondSchemaWithEveryoneALearner) {
    test_support::TempDir dir;
    const auto file = dir.path() / "server.db";
    { Storage(file).add_learner("alice", "h"); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Only the role column goes, since the second schema already had screens; this upgrade must
    // not try to add that column again.
    for (const char* older : {"ALTER TABLE learners DROP COLUMN role",
                              "UPDATE meta SET value = '2' WHERE key = 'schema'"})
        ASSERT_EQ(sqlite3_exec(other, older, nullptr, nullptr, nullptr), SQLITE_OK) << older;
    sqlite3_close(other);
    Storage storage(file);
    EXPECT_EQ(storage.learner("alice")->role, server::Role::learner);
}

TEST(Storage, ADatabaseThatCannotBeUsedSaysSoAtOnce) {
    test_support::TempDir dir;
    // Locked: another program holds a write transaction.
    const auto file = dir.path() / "locked.db";
    { Storage create(file); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Holds the write lock from here until the ROLLBACK, so open_error has to be called in
    // between.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string locked = open_error(file);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NE(locked.find("locked by another program"), std::string::npos) << locked;
    EXPECT_NE(locked.find(file.string()), std::string::npos) << locked;
    EXPECT_NE(locked.find("--db"), std::string::npos) << locked;

    // 4096 bytes of "x" do not begin with the SQLite file header, so the engine refuses the file.
    const auto garbage = dir.write("garbage.db", std::string(4096, 'x'));
    const std::string not_database = open_error(garbage);
    EXPECT_NE(not_database.find("not a database"), std::string::npos) << not_database;

    // The parent of server.db is an ordinary file here, so it cannot be made into a directory.
    const auto blocked = dir.write("a-file", "x") / "server.db";
    const std::string no_directory = open_error(blocked);
    EXPECT_NE(no_directory.find("cannot create the directory"), std::string::npos) << no_directory;

    const auto newer = dir.path() / "newer.db";
    { Storage create(newer); }
    ASSERT_EQ(sqlite3_open(newer.c_str(), &other), SQLITE_OK);
    // 99 is higher than the schema numbers 1 and 2 that other cases upgrade: a database of an
    // unknown later schema is refused when opened.
    sqlite3_exec(other, "UPDATE meta SET value = '99' WHERE key = 'schema'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(other);
    const std::string version = open_error(newer);
    EXPECT_NE(version.find("another version"), std::string::npos) << version;
}

TEST_P(StorageOnBoth, KeepsEveryByteOfScreensStatesAndPrintouts) {
    Storage storage(target());
    const auto learner = storage.add_learner("alice", "h");
    driver::Progress progress = progress_at(3);
    for (int byte = 0; byte < 256; ++byte)
        progress.screen.push_back(static_cast<std::uint8_t>(byte));
    // The ten bytes are "UNIT" with 4, the zero and \xff with 2, and ".DAT" with 4. Without the
    // length the text would end after "UNIT".
    progress.open_text = std::string("UNIT\0\xff.DAT", 10);
    storage.save_progress(learner, progress);
    const auto back = storage.load_progress(learner, progress.course);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->screen, progress.screen);
    EXPECT_EQ(back->open_text, progress.open_text);
    // An empty screen has to overwrite the 256 bytes saved before, not be taken as nothing to
    // save.
    progress.screen.clear();
    progress.finished = true;
    storage.save_progress(learner, progress);
    EXPECT_TRUE(storage.load_progress(learner, progress.course)->screen.empty());
    EXPECT_TRUE(storage.load_progress(learner, progress.course)->finished);

    std::string pdf;
    // The cast keeps the low 8 bits, so i = 37 gives 259 and is stored as 3. As 7 is odd, each run
    // of 256 bytes holds every value once.
    for (int i = 0; i < 300000; ++i) pdf.push_back(static_cast<char>(i * 7));
    const std::string first = storage.add_printout(learner, "c", pdf);
    const std::string second = storage.add_printout(learner, "c", "x");
    EXPECT_EQ(storage.printout(learner, first), pdf);
    const auto listed = storage.printouts(learner);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, first) << "in the order they were made";
    EXPECT_EQ(listed[0].bytes, pdf.size());
    EXPECT_EQ(listed[1].id, second);
}

TEST_P(StorageOnBoth, SignInsAreKeptUnderTheirKeyAndEndWithANewPasswordOrTheAccount) {
    Storage storage(target());
    const auto alice = storage.add_learner("alice", "h");
    const auto bob = storage.add_learner("bob", "h");
    // The times are UTC text of one fixed width, so comparing them as text gives their order in
    // time.
    const server::StoredSignIn made{alice, "stamp", "2026-01-01T10:00:00.000000Z",
                                    "2026-01-01T10:00:00.000000Z"};
    storage.add_sign_in("key-a1", made);
    storage.add_sign_in("key-a2", made);
    storage.add_sign_in("key-b", {bob, "stamp", made.created, made.last_used});
    EXPECT_THROW(storage.add_sign_in("key-a1", made), StorageError) << "a key is one sign-in";
    const auto found = storage.sign_in("key-a1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->learner, alice);
    EXPECT_EQ(found->credential, "stamp");
    storage.touch_sign_in("key-a1", "2026-01-01T11:00:00.000000Z");
    // The earlier time arrives second: 11:00 is kept and 10:30 is ignored, so touches may come out
    // of order.
    storage.touch_sign_in("key-a1", "2026-01-01T10:30:00.000000Z");  // never goes back
    EXPECT_EQ(storage.sign_in("key-a1")->last_used, "2026-01-01T11:00:00.000000Z");

    storage.remove_sign_in("key-a2");
    EXPECT_FALSE(storage.sign_in("key-a2"));
    // A removed key can be used again; it is put back so that the new password has two sign-ins of
    // alice to end.
    storage.add_sign_in("key-a2", made);
    EXPECT_TRUE(storage.set_password_hash("alice", "h2"));
    EXPECT_FALSE(storage.sign_in("key-a1")) << "a new password signs the account out";
    EXPECT_FALSE(storage.sign_in("key-a2"));
    EXPECT_TRUE(storage.sign_in("key-b")) << "of that account only";

    storage.add_sign_in(
        "key-a3", {alice, "stamp", "2026-01-01T10:00:00.000000Z", "2026-01-02T09:00:00.000000Z"});
    storage.add_sign_in(
        "key-a4", {alice, "stamp", "2026-01-02T08:00:00.000000Z", "2026-01-02T08:00:00.000000Z"});
    // Idle before 08:30 (key-b) or made before 09:00 on the first (none of these).
    storage.remove_sign_ins_before("2026-01-02T08:30:00.000000Z", "2026-01-01T09:00:00.000000Z");
    // key-b was last used on the first at 10:00, before the idle limit of 08:30 on the second.
    // key-a3 passes both limits, used at 09:00 on the second and made at 10:00 on the first;
    // key-a4 is newer but was last used at 08:00.
    EXPECT_FALSE(storage.sign_in("key-b")) << "idle too long";
    EXPECT_TRUE(storage.sign_in("key-a3"));
    EXPECT_FALSE(storage.sign_in("key-a4")) << "idle too long";
    // The idle limit is now earlier than key-a3's last use, so just the second limit acts: key-a3
    // was made at 10:00, before 11:00, and goes although it was used the next day.
    storage.remove_sign_ins_before("2026-01-01T00:00:00.000000Z", "2026-01-01T11:00:00.000000Z");
    EXPECT_FALSE(storage.sign_in("key-a3")) << "made too long ago";

    storage.add_sign_in("key-b2", {bob, "stamp", made.created, made.last_used});
    EXPECT_TRUE(storage.remove_learner("bob"));
    EXPECT_FALSE(storage.sign_in("key-b2")) << "sign-ins go with their account";
}

TEST_P(StorageOnBoth, AServerThatLostTheSessionWritesNoProgressOverTheNewHolders) {
    Storage first(target());
    Storage second(target());  // another server on the same database
    const auto learner = first.add_learner("alice", "h");
    // The lease carries a generation number; later calls pass it back to show which hold on the
    // session they speak for.
    const auto a = first.take_session(learner, "server-a", server::utc_now());
    EXPECT_TRUE(first.save_progress(learner, progress_at(2), a, server::utc_now()));
    EXPECT_TRUE(first.keep_session(learner, a, server::utc_now()));

    // The second server takes the session without asking the first, which learns of it only when
    // its next save or keep returns false.
    const auto b = second.take_session(learner, "server-b", server::utc_now());
    EXPECT_GT(b.generation, a.generation);
    EXPECT_TRUE(second.save_progress(learner, progress_at(3), b, server::utc_now()));
    // The lost lease gives false and no exception, and step 9 is not written: the load below still
    // finds step 3.
    EXPECT_FALSE(first.save_progress(learner, progress_at(9), a, server::utc_now()))
        << "the old holder is fenced off";
    EXPECT_FALSE(first.keep_session(learner, a, server::utc_now()));
    const auto other = first.add_learner("bob", "h");
    const auto bobs = first.take_session(other, "server-a", server::utc_now());
    EXPECT_EQ(first.keep_sessions({{learner, a}, {other, bobs}}, server::utc_now()),
              std::vector<std::int64_t>{learner})
        << "of the two, only alice's was taken";
    EXPECT_EQ(second.load_progress(learner, "/courses/demo.toml")->step, 3u);

    // The same server taking it again is a new holder too: the older run of it is fenced.
    const auto b2 = second.take_session(learner, "server-b", server::utc_now());
    // b names the same server as b2, so the name alone could not tell them apart; the generation
    // does.
    EXPECT_FALSE(second.save_progress(learner, progress_at(8), b, server::utc_now()));
    first.release_session(learner, a);  // lets go of nothing it does not hold
    ASSERT_TRUE(first.session_holder(learner));
    EXPECT_EQ(first.session_holder(learner)->instance, "server-b");
    EXPECT_EQ(first.session_holder(learner)->generation, b2.generation);
    second.release_session(learner, b2);
    EXPECT_FALSE(first.session_holder(learner));
    EXPECT_EQ(first.load_progress(learner, "/courses/demo.toml")->step, 3u);
}

TEST_P(StorageOnBoth, CoursesAreAssignedOnceAndGoWithTheirLearner) {
    Storage storage(target());
    const auto alice = storage.add_learner("alice", "h");
    const auto bob = storage.add_learner("bob", "h");
    EXPECT_TRUE(storage.assign_course(alice, "sales"));
    EXPECT_FALSE(storage.assign_course(alice, "sales")) << "assigned already";
    EXPECT_TRUE(storage.assign_course(alice, "demo"));
    EXPECT_TRUE(storage.assign_course(bob, "demo"));
    // Listed by name: "sales" was assigned first but comes second.
    EXPECT_EQ(storage.assigned_courses(alice), (std::vector<std::string>{"demo", "sales"}));
    EXPECT_TRUE(storage.unassign_course(alice, "demo"));
    EXPECT_FALSE(storage.unassign_course(alice, "demo"));
    EXPECT_EQ(storage.assigned_courses(alice), std::vector<std::string>{"sales"});
    EXPECT_TRUE(storage.remove_learner("bob"));
    EXPECT_TRUE(storage.assigned_courses(bob).empty()) << "assignments go with their learner";
}

TEST_P(StorageOnBoth, ManyThreadsSaveAtOnceAndEverySaveLands) {
    // One Storage is shared by 12 threads, each with its own learner, lease and 15 steps: 180
    // progress saves that must not mix or get lost.
    Storage storage(target());
    constexpr int kThreads = 12, kSaves = 15;
    std::vector<std::int64_t> learners;
    for (int i = 0; i < kThreads; ++i)
        learners.push_back(storage.add_learner("learner " + std::to_string(i), "h"));
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // An exception that left a thread's function would end the whole test process, so it
            // is turned into a test failure here.
            try {
                const auto lease = storage.take_session(learners[i], "here", server::utc_now());
                for (int step = 1; step <= kSaves; ++step) {
                    if (!storage.save_progress(learners[i], progress_at(step), lease,
                                               server::utc_now()))
                        ++failures;
                    storage.add_printout(learners[i], "c", "%PDF " + std::to_string(step));
                    storage.keep_session(learners[i], lease, server::utc_now());
                }
            } catch (const StorageError& error) {
                ADD_FAILURE() << error.what();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(storage.load_progress(learners[i], "/courses/demo.toml")->step,
                  static_cast<std::size_t>(kSaves));
        EXPECT_EQ(storage.printouts(learners[i]).size(), static_cast<std::size_t>(kSaves));
    }
}

TEST_P(StorageOnBoth, SavesAtTheSameMomentAreEachFencedByTheirOwnLease) {
    Storage storage(target());
    Storage elsewhere(target());  // another server, which takes every other learner's session
    constexpr int kLearners = 12;
    std::vector<std::int64_t> learners;
    std::vector<server::SessionLease> leases;
    for (int i = 0; i < kLearners; ++i) {
        learners.push_back(storage.add_learner("learner " + std::to_string(i), "h"));
        leases.push_back(storage.take_session(learners[i], "here", server::utc_now()));
        ASSERT_TRUE(
            storage.save_progress(learners[i], progress_at(1), leases[i], server::utc_now()));
        // Odd learners lose their session after their first save, so their entry in leases is out
        // of date while the even ones' still holds.
        if (i % 2 == 1) elsewhere.take_session(learners[i], "there", server::utc_now());
    }
    std::atomic<int> ready = 0;
    // -1 marks a save that threw or did not return. Each thread writes its own int; vector<bool>
    // would pack several flags into one byte and the writes would race.
    std::vector<int> held(kLearners, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLearners; ++i)
        threads.emplace_back([&, i] {
            // Each thread counts itself and then spins until all 12 are there, so that the saves
            // overlap.
            ++ready;
            while (ready < kLearners) std::this_thread::yield();  // all save together
            try {
                held[i] = storage.save_progress(learners[i], progress_at(5), leases[i],
                                                server::utc_now());
            } catch (const StorageError& error) {
                ADD_FAILURE() << error.what();
            }
        });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kLearners; ++i) {
        const bool taken = i % 2 == 1;
        // Learner 3 gets 0 and stays at step 1, learner 4 gets 1 and moves to step 5: an answer
        // must belong to its own lease even when saves run together.
        EXPECT_EQ(held[i], taken ? 0 : 1) << "learner " << i;
        EXPECT_EQ(storage.load_progress(learners[i], "/courses/demo.toml")->step, taken ? 1u : 5u)
            << "learner " << i;
    }
}

TEST(PostgresStorage, GoesOnAfterTheServerCutsItsConnections) {
    auto& server = test_support::postgres_server();
    const std::string url = server.create_database("cut");
    Storage storage(url);
    const auto learner = storage.add_learner("alice", "h");
    storage.save_progress(learner, progress_at(1));
    std::string output;
    // Ends the other connections to this database; pg_backend_pid() spares psql's own. -A and -t
    // leave just the count, so "1\n" means one connection was cut.
    ASSERT_EQ(server.run_tool("psql",
                              {"-h", server.socket_dir().string(), "-p",
                               std::to_string(server.port()), "-U", "course", "-d", "cut", "-Atc",
                               "SELECT count(pg_terminate_backend(pid)) FROM "
                               "pg_stat_activity WHERE datname = 'cut' AND pid <> "
                               "pg_backend_pid()"},
                              &output),
              0)
        << output;
    EXPECT_EQ(output, "1\n") << "the storage's one connection was cut";
    // The save meets the dead connection and has to succeed without an exception, so the storage
    // must connect again by itself.
    storage.save_progress(learner, progress_at(2));
    EXPECT_EQ(storage.load_progress(learner, "/courses/demo.toml")->step, 2u);
}

TEST(PostgresStorage, ATransactionThatLostADeadlockRunsAgain) {
    auto& server = test_support::postgres_server();
    const std::string url = server.create_database("deadlock");
    const auto first = server::db::open(url), second = server::db::open(url);
    first->transaction([](server::db::Connection& c) {
        c.script("CREATE TABLE pair(id BIGINT PRIMARY KEY, n BIGINT NOT NULL)");
        c.script("INSERT INTO pair VALUES (1, 0), (2, 0)");
    });
    // Each takes one row, waits for the other to take the other, then wants that one too.
    std::latch both_hold_one(2);
    std::atomic<int> runs = 0;
    // Runs with the rows in opposite order on the two threads: each holds the row that the other
    // wants next, which is a deadlock. PostgreSQL ends one of the two transactions and lets the
    // other go on.
    const auto cross = [&](server::db::Database& database, std::int64_t mine, std::int64_t theirs) {
        // Kept outside the transaction body so that a second run skips the latch. The latch counts
        // down from 2 once; a third arrival would be undefined, and no partner would be there to
        // meet.
        bool waited = false;
        try {
            database.transaction([&](server::db::Connection& c) {
                // Counts runs of the body, not commits: two first attempts and one repeat make 3.
                ++runs;
                c.run("UPDATE pair SET n = n + 1 WHERE id = ?", {mine});
                if (!waited) {
                    waited = true;
                    both_hold_one.arrive_and_wait();
                }
                c.run("UPDATE pair SET n = n + 1 WHERE id = ?", {theirs});
            });
        } catch (const StorageError& error) {
            ADD_FAILURE() << "row " << mine << ": " << error.what();
        }
    };
    std::thread one([&] { cross(*first, 1, 2); });
    std::thread two([&] { cross(*second, 2, 1); });
    one.join();
    two.join();
    EXPECT_EQ(runs, 3) << "the one PostgreSQL chose to end ran again";
    first->transaction([](server::db::Connection& c) {
        const auto rows = c.run("SELECT n FROM pair ORDER BY id").rows;
        ASSERT_EQ(rows.size(), 2u);
        // The ended attempt was rolled back, so its first update does not count: each row goes
        // from 0 to 2, once from each transaction.
        EXPECT_EQ(rows[0].integer(0), 2) << "both transactions counted once each";
        EXPECT_EQ(rows[1].integer(0), 2);
    });
}

TEST(PostgresStorage, AServerThatCannotBeReachedIsNamedWithoutThePassword) {
    test_support::TempDir dir;
    // The host is an empty temporary directory, so no server socket is there and the connection
    // fails without any network.
    const std::string url =
        "postgresql://course:sekrit-word@/course?host=" + dir.path().string() + "&port=5999";
    std::string message;
    try {
        Storage storage(url);
    } catch (const StorageError& error) {
        message = error.what();
    }
    EXPECT_NE(message.find("cannot connect to the database postgresql://course@/course"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("--db"), std::string::npos) << message;
    EXPECT_EQ(message.find("sekrit"), std::string::npos) << message;
}

TEST(DatabaseLayer, NumbersPlaceholdersOutsideQuotesAndHidesPasswords) {
    using server::db::numbered_placeholders;
    using server::db::without_password;
    EXPECT_EQ(numbered_placeholders("SELECT a FROM t WHERE b = ? AND c = ?"),
              "SELECT a FROM t WHERE b = $1 AND c = $2");
    // A question mark inside single or double quotes is text or a name, not a placeholder. The
    // doubled quote in 'it''s ?' does not end the string, so the mark after it stays as well.
    EXPECT_EQ(numbered_placeholders("SELECT '?', \"x?\" FROM t WHERE a = ? AND b = 'it''s ?'"),
              "SELECT '?', \"x?\" FROM t WHERE a = $1 AND b = 'it''s ?'");
    // The password can stand before the @ or in the query. Taking it out of the query must leave a
    // valid URL: the "?" goes with a lone parameter, and the next parameter takes its place when
    // others follow.
    const std::pair<const char*, const char*> urls[] = {
        {"postgresql://u:pw@host:5432/db", "postgresql://u@host:5432/db"},
        {"postgres://u@host/db", "postgres://u@host/db"},
        {"postgresql:///db?password=pw", "postgresql:///db"},
        {"postgresql:///db?password=pw&host=/tmp", "postgresql:///db?host=/tmp"},
        {"postgresql:///db?host=/tmp&password=pw&user=u", "postgresql:///db?host=/tmp&user=u"},
        {"postgresql://u:p%40w@h/db?sslpassword=x", "postgresql://u@h/db?sslpassword=x"},
    };
    for (const auto& [url, shown] : urls) EXPECT_EQ(without_password(url), shown) << url;
    EXPECT_TRUE(server::db::is_url("postgres://x"));
    EXPECT_FALSE(server::db::is_url("/var/lib/course/server.db"));
}

}  // namespace
