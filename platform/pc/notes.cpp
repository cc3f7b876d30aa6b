/*
 * Turns a note string into tones and pauses on the machine. play_notes has the whole string parsed
 * into a list before the first sound, so a bad command near the end leaves the machine untouched.
 * Each list entry carries its own length, and the two conversion functions turn the entry into
 * hertz and milliseconds as it is played.
 */
#include "platform/pc/notes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace pc {
namespace {

constexpr int kMiddleC = 37;
constexpr double kMiddleCHz = 261.6255653;
constexpr double kQuarterNoteMs = 500;  // 120 quarter notes a minute
constexpr int kShortestLength = 64;
constexpr int kHighestNote = 84;

struct Note {
    int note = 0;  // 0: a rest
    int length = 4;
};

[[noreturn]] void fail(std::string_view notes, const std::string& problem) {
    throw CourseDataError("the note string " + quoted_text(notes) + " " + problem);
}

// The notes of the string, checked whole before any is played.
std::vector<Note> parse_notes(std::string_view notes) {
    std::vector<Note> parsed;
    int length = 4;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < notes.size() && notes[i] == ' ') ++i;
    };
    // Each pass reads one letter and its number. Blanks may stand before either but not inside the
    // number: "n1 2" reads note 1 and then fails on the letter "2".
    for (skip_blanks(); i < notes.size(); skip_blanks()) {
        const char letter = notes[i++];
        const char command = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        if (command != 'L' && command != 'N')
            fail(notes, "has the letter " + quoted_text(std::string_view(&letter, 1)) +
                            ", which is neither l (length) nor n (note)");
        skip_blanks();
        if (i >= notes.size() || !std::isdigit(static_cast<unsigned char>(notes[i])))
            fail(notes, "has no number after " + quoted_text(std::string_view(&letter, 1)));
        long number = 0;
        // The cap keeps the product below a million, so a long run of digits cannot overflow, and
        // the range checks still refuse the capped value.
        while (i < notes.size() && std::isdigit(static_cast<unsigned char>(notes[i])))
            number = std::min(number * 10 + (notes[i++] - '0'),
                              99999L);  // held: far out of range already
        if (command == 'L') {
            if (number < 1 || number > kShortestLength)
                fail(notes,
                     "sets the length " + std::to_string(number) + "; lengths run from 1 to 64");
            length = static_cast<int>(number);
        } else {
            if (number > kHighestNote)
                fail(notes,
                     "plays note " + std::to_string(number) + "; notes run from 0 (a rest) to 84");
            parsed.push_back({static_cast<int>(number), length});
        }
    }
    return parsed;
}

}  // namespace

// Twelve semitones double the frequency, so note 49 is twice middle C. A rest must be caught
// before this call, since 0 would give a pitch of about 31 Hz.
double note_frequency(int note) { return kMiddleCHz * std::pow(2.0, (note - kMiddleC) / 12.0); }

// Length 64 gives 4 * 500 / 64 = 31.25 ms. The length must not be 0, which parse_notes refuses.
double note_length_ms(int length) { return 4 * kQuarterNoteMs / length; }

void play_notes(Machine& machine, std::string_view notes) {
    for (const Note& note : parse_notes(notes)) {
        const double length_ms = note_length_ms(note.length);
        if (note.note == 0) {
            machine.pause_ms(length_ms);
            continue;
        }
        // A quarter note sounds for 437.5 ms and is followed by 62.5 ms of silence.
        machine.tone(note_frequency(note.note), length_ms * 7 / 8);
        machine.pause_ms(length_ms / 8);
    }
}

}  // namespace pc
