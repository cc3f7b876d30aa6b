// The database's figures (docs/performance.md): fenced progress saves (the write of every
// step) and sign-in checks (a read on every request and page connection), from 1 to 16
// threads at once, on SQLite and on PostgreSQL with 1 to 8 pooled connections. The
// PostgreSQL server is a private one on a Unix socket (tests/support/postgres_server.h).
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "server/storage.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/postgres_server.h"

namespace {

constexpr int kLearners = 16;

struct Setup {
    std::unique_ptr<test_support::PostgresServer> postgres;
    std::unique_ptr<test_support::TempDir> dir;
    std::string target;
    std::unique_ptr<server::Storage> storage;
    std::vector<std::int64_t> learners;
    std::vector<server::SessionLease> leases;
};

// One database per backend and pool size, made once and shared by the threads of a run.
Setup& setup(bool postgres, std::size_t connections) {
    static std::mutex mutex;
    static std::map<std::pair<bool, std::size_t>, Setup> made;
    static std::unique_ptr<test_support::PostgresServer> server;
    std::lock_guard lock(mutex);
    Setup& one = made[{postgres, connections}];
    if (one.storage) return one;
    if (postgres) {
        if (!server) server = std::make_unique<test_support::PostgresServer>();
        one.target = server->create_database("bench" + std::to_string(connections));
    } else {
        one.dir = std::make_unique<test_support::TempDir>();
        one.target = (one.dir->path() / "server.db").string();
    }
    one.storage = std::make_unique<server::Storage>(one.target, 2000, connections);
    for (int i = 0; i < kLearners; ++i) {
        const auto id = one.storage->add_learner("learner " + std::to_string(i), "h");
        one.learners.push_back(id);
        one.leases.push_back(one.storage->take_session(id, "bench", server::utc_now()));
        one.storage->add_sign_in("key " + std::to_string(i),
                                 {id, "stamp", server::utc_now(), server::utc_now()});
    }
    return one;
}

driver::Progress a_step(std::size_t step) {
    driver::Progress progress{"/courses/demo/course.toml", step, false, "UNIT1.DAT", {}, {}};
    progress.state.answer_text[0] = "Open three new shops";
    progress.screen.assign(4000, 7);  // a text screen
    return progress;
}

void BM_FencedSave(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    Setup& one = setup(postgres, static_cast<std::size_t>(state.range(1)));
    const int me = state.thread_index() % kLearners;
    std::size_t step = 0;
    for (auto _ : state)
        if (!one.storage->save_progress(one.learners[me], a_step(++step % 30), one.leases[me],
                                        server::utc_now()))
            state.SkipWithError("the lease was lost");
    state.SetItemsProcessed(state.iterations());
}

void BM_SignInCheck(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    Setup& one = setup(postgres, static_cast<std::size_t>(state.range(1)));
    const std::string key = "key " + std::to_string(state.thread_index() % kLearners);
    for (auto _ : state) benchmark::DoNotOptimize(one.storage->sign_in(key));
    state.SetItemsProcessed(state.iterations());
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"postgres", "connections"});
    b->Args({0, 1});
    for (int connections : {1, 2, 4, 8}) b->Args({1, connections});
    b->ThreadRange(1, 16)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FencedSave)->Apply(arguments);
BENCHMARK(BM_SignInCheck)->Apply(arguments);

}  // namespace
