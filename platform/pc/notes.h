// Note strings for the speaker, such as "l4n5": "l" and a number set the note length (4 is a
// quarter note, at 120 quarter notes per minute), "n" and a number plays that note of the
// 84-note equal-tempered scale in which note 37 is middle C (note 0 is a rest).
#pragma once

#include <string_view>

#include "platform/pc/machine.h"

namespace pc {

// The frequency of note n (1-84) in hertz.
double note_frequency(int note);

// Plays the notes through machine.tone, each to its end. A malformed string is a
// CourseDataError naming it.
void play_notes(Machine& machine, std::string_view notes);

}  // namespace pc
