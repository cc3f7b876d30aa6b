// What picture_sequence needs: a variant, five pictures in three slots and the course text
// shown below them.
#pragma once

#include <cstddef>

#include "frame/program_description.h"

namespace modules::sequence {

// The three picture slots.
constexpr std::size_t kSlotABytes = 2150;
constexpr std::size_t kSlotBBytes = 2918;
constexpr std::size_t kSlotCBytes = 6328;

// The pictures (after file_prefix) and where they go.
inline constexpr const char* kTruck = "trck.SCR";
inline constexpr const char* kCabPoint = "cbpt.SCR";
inline constexpr const char* kEngine = "engi.SCR";
inline constexpr const char* kCab = "cab1.SCR";
inline constexpr const char* kEngineCab = "engc.SCR";
constexpr frame::ScreenPlace kTruckPlace{0, 71};
constexpr frame::ScreenPlace kCabPointPlace{270, 8};
constexpr frame::ScreenPlace kEnginePlace{0, 0};
constexpr frame::ScreenPlace kCabPlace{187, 8};
constexpr frame::ScreenPlace kEngineCabPlace{0, 0};
// Variant 1 moves the engine along the top from x 0 to kEngineLastX in steps of kEngineStepX.
constexpr int kEngineLastX = 110;
constexpr int kEngineStepX = 10;

// The text: one record a row from this row and column; it must end by kLastTextRow.
constexpr int kFirstTextRow = 11;
constexpr int kTextColumn = 4;
constexpr int kLastTextRow = 24;
// Each record runs on into the next row, so one on row 24 scrolls the screen: the text must
// end on this row.
constexpr int kLastUnscrolledRow = 23;

frame::ProgramDescription description();

}  // namespace modules::sequence
