// The `course` command: runs a course, lists the programs.
#include <CLI/CLI.hpp>

#include <iostream>

#include "driver/session.h"

#ifndef COURSE_DEMO_SCRIPT
#define COURSE_DEMO_SCRIPT "courses/demo/course.toml"
#endif

namespace {

void add_run_options(CLI::App& command, driver::RunOptions& options) {
    command.add_option("--frontend", options.frontend, "where the course is shown: headless, terminal or sdl")
        ->check(CLI::IsMember({"auto", "headless", "terminal", "sdl"}));
    command.add_option("--keys", options.keys, "key script of a scripted learner (drives any front end)")
        ->check(CLI::ExistingFile);
    command.add_option("--pace", options.pace_ms, "length of one counting step in milliseconds (default 1)")
        ->check(CLI::NonNegativeNumber);
    command.add_flag("--fresh", options.fresh, "start the course from the beginning, ignoring saved progress");
    command.add_option("--snapshot-dir", options.snapshot_dir, "write the screen at every key wait and at the end here");
    command.add_option("--state-out", options.state_out, "write the course state at the end here, as JSON");
    command.add_option("--scale", options.host.scale, "window front end: integer scale (default 2)")
        ->check(CLI::Range(1, 8));
    command.add_flag("--aspect", options.host.aspect, "window front end: show the screen at 4:3");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"course: runs the lesson programs of a self-paced sales-training course on an emulated PC.\n"
                 "With no command it runs the demo course."};
    app.require_subcommand(0, 1);

    driver::RunOptions demo_options;
    demo_options.script = COURSE_DEMO_SCRIPT;
    add_run_options(app, demo_options);

    driver::RunOptions run_options;
    CLI::App* run = app.add_subcommand("run", "run a course");
    run->add_option("course", run_options.script, "the course script (.toml); the demo course when left out");
    add_run_options(*run, run_options);

    CLI::App* list = app.add_subcommand("list", "list the programs that a course can start");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }

    if (list->parsed()) {
        for (const auto* program : driver::lesson_programs().all())
            std::cout << program->name << "  " << program->summary << "\n";
        return 0;
    }
    if (run->parsed()) {
        if (run_options.script.empty()) run_options.script = COURSE_DEMO_SCRIPT;
        return driver::run_course(run_options, std::cout, std::cerr);
    }
    return driver::run_course(demo_options, std::cout, std::cerr);
}
