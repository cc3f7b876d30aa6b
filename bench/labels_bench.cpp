// Steps that name their records by label against the same steps given as record ranges: a
// whole headless run and a `course check` of 200 steps, on course text files of 10^3 to 10^5
// records with a label for every ten records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/authoring.h"
#include "driver/session.h"
#include "frame/labels.h"

namespace {

constexpr int kSteps = 200;
constexpr int kRecordsPerLabel = 10;

void write(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary);
    out << content;
}

// A course of kSteps steps of pronoun_setup over a text file of `records` records; each step
// names its ten records by label or by range. Returns the course script.
std::filesystem::path make_course(int records, bool labelled) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("course-labels-bench-" + std::to_string(records) + (labelled ? "-labels" : "-records"));
    std::filesystem::create_directories(dir / "data");
    write(dir / "data" / "UNIT1.DAT", std::string(static_cast<std::size_t>(records) * 40, ' '));
    const int labels = records / kRecordsPerLabel;
    std::string table;
    for (int k = 0; k < labels; ++k)
        table += "part" + std::to_string(k) + " " + std::to_string(k * kRecordsPerLabel + 1) + " " +
                 std::to_string((k + 1) * kRecordsPerLabel) + "\n";
    write(dir / "data" / "UNIT1.LBL", table);
    std::string script = "[course]\ndata = \"data\"\ntext = \"UNIT1.DAT\"\n";
    for (int step = 0; step < kSteps; ++step) {
        const int k = static_cast<int>(static_cast<long>(step) * labels / kSteps);
        script += "[[step]]\nprogram = \"pronoun_setup\"\n";
        script += labelled ? "label = \"part" + std::to_string(k) + "\"\n"
                           : "records = [" + std::to_string(k * kRecordsPerLabel + 1) + ", " +
                                 std::to_string((k + 1) * kRecordsPerLabel) + "]\n";
    }
    write(dir / "course.toml", script);
    write(dir / "keys.txt", std::string(4 * kSteps, ' '));
    return dir / "course.toml";
}

// args: records in the file, 1 for labels (0 for record ranges).
void BM_RunSteps(benchmark::State& state) {
    const auto script = make_course(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        driver::RunOptions options;
        options.script = script;
        options.frontend = "headless";
        options.keys = script.parent_path() / "keys.txt";
        options.fresh = true;
        options.progress = script.parent_path() / "progress.toml";
        options.printer = "none";
        std::ostringstream out, err;
        if (driver::run_course(options, out, err) != 0) {
            state.SkipWithError(("the course did not run: " + err.str()).c_str());
            break;
        }
    }
}
BENCHMARK(BM_RunSteps)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"records", "labels"})
    ->Unit(benchmark::kMillisecond);

void BM_CheckSteps(benchmark::State& state) {
    const auto script = make_course(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        std::ostringstream out, err;
        if (driver::check_course(script, out, err) != 0) {
            state.SkipWithError(("the course has problems: " + out.str() + err.str()).c_str());
            break;
        }
    }
}
BENCHMARK(BM_CheckSteps)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"records", "labels"})
    ->Unit(benchmark::kMillisecond);

// A label table of N labels read alone (frame::parse_labels), as a run or a check reads each
// table once: what a labelled course pays that a course of record ranges does not.
void BM_ReadLabelTable(benchmark::State& state) {
    std::string table;
    for (int k = 0; k < state.range(0); ++k)
        table += "part" + std::to_string(k) + " " + std::to_string(k * kRecordsPerLabel + 1) + " " +
                 std::to_string((k + 1) * kRecordsPerLabel) + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(frame::parse_labels(table, "UNIT1.LBL"));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadLabelTable)->ArgName("labels")->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
