/*
 * Lets other code turn a parameter value into its display text by indexing the table for that
 * parameter; operator[] checks no bounds, so the value must be below the table's size.
 */
#pragma once

#include <array>
#include <string_view>

// Display names of the values of every choice parameter, in value order.
namespace matrix::labels {

// The size is part of the type, so a table that grows must change here and in Labels.cpp together.
extern const std::array<std::string_view, 21> kSource;
extern const std::array<std::string_view, 34> kDest;
extern const std::array<std::string_view, 4> kSync;
extern const std::array<std::string_view, 4> kWaveEnable1;
extern const std::array<std::string_view, 4> kFixedMods;
extern const std::array<std::string_view, 4> kKbdMods;
extern const std::array<std::string_view, 2> kOnOff;
extern const std::array<std::string_view, 8> kWaveEnable2;
extern const std::array<std::string_view, 4> kRampMode;
extern const std::array<std::string_view, 4> kPortaMode;
extern const std::array<std::string_view, 4> kKeyboardMode;
extern const std::array<std::string_view, 8> kEnvTrigger;
extern const std::array<std::string_view, 4> kEnvMode;
extern const std::array<std::string_view, 4> kEnvLfoTrig;
extern const std::array<std::string_view, 7> kLfoWave;
extern const std::array<std::string_view, 4> kLfoTrigger;

} // namespace matrix::labels
