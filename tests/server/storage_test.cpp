// The server's database: learners, progress and printouts, kept apart per learner, and the
// clear messages for a database that cannot be used.
#include "server/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pc/errors.h"
#include "server/state_codec.h"
#include "tests/support/lesson_fixture.h"

namespace {

using server::Storage;
using server::StorageError;

frame::CourseState some_state() {
    frame::CourseState state;
    state.next_step = 3.5f;
    state.prompt_text = std::string("Press \0\xff\xdb key", 12);
    state.answer_text[0] = "first answer";
    state.answer_text[40] = "\x01\x02";
    state.frame_picture = {0, 1, 2, 254, 255};
    state.exercise_result = -1;
    return state;
}

driver::Progress progress_at(std::size_t step, const std::string& course = "/courses/demo.toml") {
    return driver::Progress{course, step, false, "UNIT1.DAT", some_state(), {}};
}

TEST(CourseStateCodec, KeepsEveryFieldByteForByteAndRefusesDamage) {
    const frame::CourseState state = some_state();
    const std::string bytes = server::encode_course_state(state);
    const frame::CourseState back = server::decode_course_state(bytes);
    EXPECT_EQ(server::encode_course_state(back), bytes);
    EXPECT_EQ(back.prompt_text, state.prompt_text);
    EXPECT_EQ(back.frame_picture, state.frame_picture);
    EXPECT_EQ(back.next_step, 3.5f);
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_THROW(server::decode_course_state(bytes.substr(0, cut)), pc::CourseDataError) << cut;
    std::string renamed = bytes;
    renamed[renamed.find("prompt_text")] = 'q';
    EXPECT_THROW(server::decode_course_state(renamed), pc::CourseDataError);
    EXPECT_THROW(server::decode_course_state(bytes + "x"), pc::CourseDataError);
}

TEST(Storage, LearnersProgressAndPrintoutsBelongToTheirLearner) {
    test_support::TempDir dir;
    Storage storage(dir.path() / "server.db");
    const auto alice = storage.add_learner("alice", "hash-a");
    const auto bob = storage.add_learner("bob", "hash-b");
    EXPECT_THROW(storage.add_learner("alice", "again"), StorageError);
    ASSERT_EQ(storage.learners().size(), 2u);
    EXPECT_EQ(storage.learner("alice")->id, alice);
    EXPECT_EQ(storage.learner(bob)->name, "bob");

    storage.save_progress(alice, progress_at(2));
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
    EXPECT_FALSE(storage.printout(alice, id)) << "printouts go with their learner";
    EXPECT_TRUE(storage.progress_of(alice).empty()) << "progress goes with its learner";
}

TEST(Storage, KeepsItsDataInOneFileWithAWriteAheadLog) {
    test_support::TempDir dir;
    const auto file = dir.path() / "server.db";
    {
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

TEST(Storage, AKilledServerKeepsEveryStepSavedBeforeIt) {
    test_support::TempDir dir;
    const auto file = dir.path() / "server.db";
    std::int64_t learner = 0;
    {
        Storage storage(file);
        learner = storage.add_learner("alice", "h");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Storage storage(file);
        for (std::size_t step = 1; step <= 5; ++step)
            storage.save_progress(learner, progress_at(step));
        raise(SIGKILL);  // no destructor, no clean close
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
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string locked = open_error(file);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NE(locked.find("locked by another program"), std::string::npos) << locked;
    EXPECT_NE(locked.find(file.string()), std::string::npos) << locked;
    EXPECT_NE(locked.find("--db"), std::string::npos) << locked;

    const auto garbage = dir.write("garbage.db", std::string(4096, 'x'));
    const std::string not_database = open_error(garbage);
    EXPECT_NE(not_database.find("not a database"), std::string::npos) << not_database;

    const auto blocked = dir.write("a-file", "x") / "server.db";
    const std::string no_directory = open_error(blocked);
    EXPECT_NE(no_directory.find("cannot create the directory"), std::string::npos) << no_directory;

    const auto newer = dir.path() / "newer.db";
    { Storage create(newer); }
    ASSERT_EQ(sqlite3_open(newer.c_str(), &other), SQLITE_OK);
    sqlite3_exec(other, "UPDATE meta SET value = '99' WHERE key = 'schema'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(other);
    const std::string version = open_error(newer);
    EXPECT_NE(version.find("another version"), std::string::npos) << version;
}

}  // namespace
