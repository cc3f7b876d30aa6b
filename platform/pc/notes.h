// Note strings for the speaker, such as "l4n5": "l" and a number set the note length (4 is a
// quarter note, at 120 quarter notes per minute), "n" and a number plays that note of the
// 84-note equal-tempered scale in which note 37 is middle C (note 0 is a rest). Letters may be
// capital or small; blanks are ignored.
#pragma once

#include <string_view>

#include "platform/pc/machine.h"

namespace pc {

// The frequency of note n (1-84) in hertz: middle C (note 37) is 261.63 Hz, each note a
// semitone above the one before.
double note_frequency(int note);

// How long a note of length n lasts, in milliseconds: a whole note (length 1) is four quarter
// notes of half a second.
double note_length_ms(int length);

// Plays the notes through machine.tone, each to its end. As BASIC's PLAY did in its normal
// music mode, a note sounds for seven eighths of its length and is silent for the last eighth;
// a rest is silent for its whole length. Lengths run from 1 to 64 (4 until set), notes from 0
// to 84. A malformed string (an unknown letter, a missing number, a number out of range) is a
// CourseDataError naming it; nothing of it is played.
void play_notes(Machine& machine, std::string_view notes);

}  // namespace pc
