#include "driver/session.h"

#include <ostream>

#include "driver/course_driver.h"
#include "driver/course_script.h"
#include "driver/notices.h"
#include "driver/progress.h"
#include "driver/state_json.h"
#include "driver/whole_file.h"
#include "frame/labels.h"
#include "modules/registry.h"
#include "platform/frontends/headless/png.h"
#include "platform/frontends/headless/snapshots.h"
#include "platform/pc/cp437.h"
#include "platform/pc/display_image.h"
#include "platform/pc/ending_signals.h"
#include "platform/pc/errors.h"
#include "platform/pc/machine.h"
#include "platform/printers/printer_option.h"

namespace driver {
namespace {

constexpr const char* kDriverProgram = "course_driver";

void check_programs(const CourseScript& script, const frame::ProgramRegistry& programs) {
    for (const auto& step : script.steps) {
        if (programs.find(step.program) == nullptr)
            throw pc::CourseDataError(step.where + ": the step names the program \"" +
                                      step.program +
                                      "\", which does not exist; `course list` shows the programs");
    }
}

// Turns each step's `label` into its record range, from the label table beside the course
// text file in force at that step; each table is read once.
void resolve_labels(CourseScript& script, const pc::Disk& disk) {
    frame::LabelTables tables(disk);
    std::string text = script.text;
    for (auto& step : script.steps) {
        if (step.text) text = *step.text;
        if (!step.label) continue;
        try {
            const frame::LabelRange range = tables.find(text, *step.label);
            step.records = std::pair{range.first, range.last};
        } catch (const pc::CourseDataError& error) {
            throw pc::CourseDataError(step.where + ": " + error.what());
        }
    }
}

// The progress saved by an earlier run, unless the learner starts afresh. With --fresh an
// unusable progress file is put aside; a usable one becomes the backup at the first save.
// Something that is not a file is never moved: the run stops with the message saying so.
std::optional<Progress> saved_progress(const std::filesystem::path& file, const RunOptions& options,
                                       const CourseOutline& outline, std::ostream& out) {
    if (!options.fresh) return load_progress(file, options.script, outline);
    try {
        load_progress(file, options.script, outline);
    } catch (const pc::CourseDataError&) {
        if (is_not_a_file(file)) throw;
        const std::filesystem::path aside = set_aside(file);
        out << "course: the old progress file was kept as " << aside.string() << "\n";
    }
    return std::nullopt;
}

void set_up_disk(pc::Machine& machine, const CourseScript& script) {
    machine.disk.set_default_directory(script.data_dir);
    for (const auto& [letter, dir] : script.drives) machine.disk.map_drive(letter, dir);
}

// The printer the user chose, or PDF printouts in the learner's printout directory; a PDF
// printout names the course, the learner and the date, on the paper chosen or the system's.
std::unique_ptr<pc::PrinterSink> printer_sink(const RunOptions& options,
                                              const std::string& course_title) {
    printers::PdfPrintout printout;
    printout.title = course_title;
    printout.learner = options.learner;
    try {
        if (options.paper) printout.paper = printers::paper_size(*options.paper);
    } catch (const std::invalid_argument& error) {
        throw pc::CourseDataError(std::string("--paper: ") + error.what());
    }
    try {
        return printers::make_printer_sink(
            printers::parse_printer_sink(options.printer.value_or("pdf")),
            printers::default_printout_directory(), printout);
    } catch (const std::invalid_argument& error) {
        throw pc::CourseDataError(std::string("--printer: ") + error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        // With neither XDG_DATA_HOME nor HOME the printouts go below the current directory.
        throw pc::CourseDataError(
            "there is no place for the printouts: XDG_DATA_HOME and HOME are not set, and the "
            "current directory cannot be used (" +
            error.code().message() +
            "); set HOME or XDG_DATA_HOME, or choose where printouts go with --printer "
            "(such as pdf:/path/report.pdf)");
    }
}

// The course title as PC characters, for the report's cover page and title line.
std::string course_title(const CourseScript& script) {
    auto title = pc::utf8_to_cp437(script.title);
    if (!title)
        throw pc::CourseDataError("course script " + script.file.string() +
                                  ": the title holds a character that the PC character set (code "
                                  "page 437) does not have");
    return *title;
}

// The printer's "printout (1 page) written to ..." as the learner's sentence.
std::string as_sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

namespace {

// A host that belongs to the caller of the run: the run shows the course through it but
// leaves it alive when the run ends.
class BorrowedHost final : public pc::Host {
  public:
    explicit BorrowedHost(pc::Host& host) : host_(host) {}
    bool interactive() const override { return host_.interactive(); }
    void present(const pc::Display& display) override { host_.present(display); }
    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override {
        host_.collect_keys(keyboard, wait_ms);
    }
    void sleep_ms(double ms) override { host_.sleep_ms(ms); }
    void play_tone(double hz, double ms) override { host_.play_tone(hz, ms); }
    void bell() override { host_.bell(); }
    int key_wait_idle_ms() const override { return host_.key_wait_idle_ms(); }

  private:
    pc::Host& host_;
};

}  // namespace

frame::ProgramRegistry lesson_programs() {
    frame::ProgramRegistry registry;
    modules::register_lesson_programs(registry);
    registry.add(kDriverProgram, "the course driver: runs the steps of a course script",
                 [](frame::Lesson&) {}, {});
    return registry;
}

namespace {

// Everything one run holds, in the order it is set up.
struct Run {
    Run(const RunOptions& run_options, std::ostream& messages)
        : options(run_options), out(messages) {}

    const RunOptions& options;
    std::ostream& out;
    CourseScript script;
    frame::ProgramRegistry programs = lesson_programs();
    std::unique_ptr<pc::Host> host;
    std::unique_ptr<pc::Machine> machine;
    std::optional<frontends::SnapshotWriter> snapshots;
    frame::CourseState state;
    std::filesystem::path progress_file;
    std::optional<ProgressSaver> saver;
    // The progress as last saved (its values are assigned again, not made anew, at every
    // save), and the display's revision then (an unchanged revision is an unchanged screen).
    Progress saving;
    std::optional<std::uint64_t> screen_revision;
    std::optional<CourseDriver> course;
    std::optional<LearnerNotices> notices;
    std::vector<std::string> printouts;    // where this run's print jobs went
    std::vector<std::string> said_at_end;  // for standard output once the run is over

    void set_up_machine() {
        // Said before the course starts, not after the learner has gone through it.
        if (options.state_out)
            check_writable(*options.state_out, "give another file with --state-out");
        if (options.services.host) {
            host = std::make_unique<BorrowedHost>(*options.services.host);
        } else {
            pc::watch_ending_signals();
            host = make_host(options.frontend, options.host, &out);
        }
        machine = std::make_unique<pc::Machine>(*host);
        // A person watching sees the course's own words; a scripted or unseen run only when
        // asked, so that its screens and key scripts stay as they are.
        // A served run's page shows its own notices; the course's own screens of this kind
        // are for a person at a window or terminal.
        const bool own_screens =
            options.notices || (host->interactive() && !options.keys && !options.services.host);
        notices.emplace(*machine, own_screens, host->interactive() ? nullptr : &out);
        machine->printer.set_job_end_hook([this](const std::string& where) {
            printouts.push_back(where);
            notices->notice(as_sentence(where));
        });
        set_up_disk(*machine, script);
        resolve_labels(script, machine->disk);
        if (options.keys) machine->set_key_script(pc::KeyScript::load(*options.keys));
        if (options.pace_ms) machine->set_step_ms(*options.pace_ms);
        machine->printer.set_sink(options.services.printer ? options.services.printer(script.title)
                                                           : printer_sink(options, script.title));
        machine->set_problem_context([this] { return where(); });
        if (options.snapshot_dir) {
            snapshots.emplace(*options.snapshot_dir);
            snapshots->set_image_writer(frontends::display_png_snapshots());
            machine->set_key_wait_hook(
                [this](const pc::Machine& m) { snapshots->write(m, m.current_program()); });
        }
    }

    // The course state and the step to start at: the saved progress, or the script's start.
    std::size_t restore_or_start() {
        const bool own_store = static_cast<bool>(options.services.load_progress);
        if (!own_store) {
            progress_file =
                options.progress ? *options.progress : default_progress_file(options.script);
            if (options.keep_progress) remove_stale_temporaries(progress_file);
        }
        const CourseOutline outline{script.steps.size(), [this](const std::string& name) {
                                        try {
                                            return machine->disk.find(name).has_value();
                                        } catch (const pc::CourseDataError&) {
                                            return false;  // a name the disk refuses
                                        }
                                    }};
        const std::optional<Progress> saved =
            !options.keep_progress ? std::nullopt
            : own_store            ? options.services.load_progress(outline)
                                   : saved_progress(progress_file, options, outline, out);
        if (saved && !saved->finished) {
            const std::size_t first_step = saved->step;
            out << "course: going on at step " << first_step + 1 << " of " << script.steps.size();
            if (!own_store)
                out << " (progress in " << progress_file.string() << "; --fresh starts again)";
            out << "\n";
            if (!notices->welcome_back(script.title, first_step + 1, script.steps.size())) {
                state = saved->state;
                // The step starts on the screen that the step before it left.
                if (!saved->screen.empty()) pc::load_display(machine->display, saved->screen);
                open_course_text(saved->open_text);
                return first_step;
            }
            // As --fresh: the saved progress is replaced at the first save (a progress file
            // keeps it as the backup). Said when the front end has given the terminal back.
            said_at_end.push_back(own_store
                                      ? std::string("the learner chose to start the course again")
                                      : "the learner chose to start the course again (the old "
                                        "progress is kept as " +
                                            progress_file.string() + ".bak after the first step)");
        } else if (saved) {
            out << "course: this course was finished before; it starts again from the "
                   "beginning\n";
            notices->notice("This course was finished before; it starts again from the beginning");
        }
        apply_state_values_from(machine->disk, script.state, state);
        open_course_text(script.text);
        return 0;
    }

    void open_course_text(const std::string& name) {
        machine->files.open(frame::kCourseTextFile,
                            pc::RecordFile(name, machine->disk.read_all(name)));
    }

    // After the last step, the closing screen: where this run's printouts went, and where
    // the learner finds printouts when they are PDFs in the printout directory.
    void say_goodbye() {
        if (!notices->enabled()) return;
        try {
            machine->printer.end_job();
        } catch (const pc::PrinterError&) {
            // Listed with the printer's failures when the run ends.
        }
        std::string place;
        if (!options.printer || *options.printer == "pdf")
            place = "Printouts are kept in " + printers::default_printout_directory().string();
        std::vector<std::string> lines;
        for (const std::string& printout : printouts) lines.push_back(as_sentence(printout));
        notices->closing(script.title, lines, place);
    }

    // Saves the progress at the start of STEP: the course state, and the screen the step
    // starts on (none once the course is finished: it starts again on a clear screen).
    void save(std::size_t step, bool finished) {
        if (!options.keep_progress) return;
        Progress& progress = saving;
        if (progress.course.empty())
            progress.course = options.services.course_id.empty()
                                  ? progress_course_id(options.script)
                                  : options.services.course_id;
        if (finished) {
            progress.screen.clear();
            screen_revision.reset();
        } else if (screen_revision != machine->display.revision()) {
            pc::save_display(machine->display, progress.screen);  // into the last save's buffer
            screen_revision = machine->display.revision();
        }
        progress.step = step;
        progress.finished = finished;
        progress.open_text = machine->files.get(frame::kCourseTextFile).name();
        progress.state = state;
        if (options.services.save_progress) {
            options.services.save_progress(progress);
            return;
        }
        if (!saver) saver.emplace(progress_file);
        saver->save(progress);
    }

    // Runs the programs from the course driver until the course ends.
    void run_programs(std::size_t first_step) {
        frame::Lesson lesson{state, *machine, std::string(pc::RecordFile::record_length, ' '),
                             course_title(script)};
        course.emplace(script, first_step);
        course->set_step_hook(
            [this](std::size_t step, const frame::CourseState&) { save(step, false); });
        programs.add(kDriverProgram, "the course driver: runs the steps of a course script",
                     [this](frame::Lesson& l) { course->run(l); }, {});
        frame::run_programs(programs, lesson, kDriverProgram);
        if (course->finished()) {
            save(script.steps.size(), true);
            say_goodbye();
        }
        host.reset();  // the front end gives the terminal or window back before any message
        if (course->learner_quit())
            out << "course: the learner quit at step " << course->steps_started() << " of "
                << script.steps.size() << "\n";
    }

    // Where an error inside a program happened: its step and program.
    std::string where() const {
        if (!course || !machine || course->steps_started() == 0 ||
            machine->current_program() == kDriverProgram)
            return "";
        return "step " + std::to_string(course->steps_started()) + " (" +
               machine->current_program() + "): ";
    }

    // Printouts, the last snapshot and the state, whatever way the run ended.
    void finish(std::ostream& err, int& status) {
        host.reset();
        for (const std::string& line : said_at_end) out << "course: " << line << "\n";
        if (machine) {
            for (const std::string& line : machine->printer.finish())
                out << "course: " << line << "\n";
            for (const std::string& problem : machine->problems())
                err << "course: " << problem << "\n";
        }
        try {
            if (snapshots && machine) {
                snapshots->write(*machine, "end");
                out << "course: " << snapshots->count() << " snapshots written to "
                    << snapshots->directory().string() << "\n";
            }
            if (options.state_out) {
                write_whole_file(*options.state_out, course_state_json(state));
                out << "course: course state written to " << options.state_out->string() << "\n";
            }
        } catch (const pc::CourseDataError& error) {
            err << "course: " << error.what() << "\n";
            status = 1;
        }
    }
};

}  // namespace

int run_course(const RunOptions& options, std::ostream& out, std::ostream& err) {
    Run run(options, out);
    int status = 0;
    try {
        run.script = load_course_script(options.script);
        check_programs(run.script, run.programs);
        run.set_up_machine();
        run.run_programs(run.restore_or_start());
    } catch (const pc::KeysExhausted& error) {
        run.host.reset();
        err << "course: " << error.what();
        status = 1;
    } catch (const pc::SessionEnded& ended) {
        run.host.reset();
        out << "course: " << ended.what() << "\n";
        status = ended.signal_number == 0 ? 0 : 128 + ended.signal_number;
    } catch (const pc::CourseDataError& error) {
        run.host.reset();
        err << "course: " << run.where() << error.what() << "\n";
        status = 1;
    } catch (const std::exception& error) {
        // A fault that names no course data (a library or system error): reported like one,
        // and the printouts and the progress are looked after all the same.
        run.host.reset();
        err << "course: " << run.where() << "stopped by an unexpected error: " << error.what()
            << "\n";
        status = 1;
    }
    run.finish(err, status);
    return status;
}

}  // namespace driver
