#pragma once

#include <array>
#include <cstdint>

// The constant tables of the voice hardware, indexed by a patch value after it has
// been masked or clamped to the table's range. std::to_array keeps the element count
// honest: a value dropped from a list fails the static_assert instead of reading 0.
namespace matrix {

// Phase units (of 65,536 per half cycle) that an LFO advances per control tick, by speed.
inline constexpr auto kLfoSpeedTable = std::to_array<std::uint16_t>(
    {44,   62,   74,   88,   102,  116,  132,  148,   168,   172,   192,   214,  242,
     276,  312,  356,  410,  462,  520,  586,  656,   720,   780,   830,   886,  936,
     992,  1058, 1130, 1192, 1262, 1338, 1424, 1490,  1560,  1638,  1724,  1820, 1928,
     2048, 2184, 2340, 2520, 2730, 2978, 3276, 3450,  3640,  3856,  4096,  4370, 4682,
     5042, 5462, 5958, 6554, 7282, 8192, 9364, 10924, 13108, 16386, 21846, 32770});
static_assert(kLfoSpeedTable.size() == 64);

// Rate for a time parameter (envelope attack, decay, release; ramp rate); larger is faster.
inline constexpr auto kRateCurve = std::to_array<std::uint8_t>(
    {255, 254, 254, 230, 220, 210, 200, 190, 180, 170, 160, 150, 140, 130, 120, 110,
     100, 90,  79,  69,  60,  52,  47,  46,  45,  44,  43,  42,  41,  40,  39,  38,
     37,  36,  35,  34,  33,  32,  31,  30,  29,  28,  27,  26,  25,  24,  23,  22,
     21,  20,  19,  18,  17,  16,  15,  14,  13,  12,  11,  10,  9,   8,   7,   6});
static_assert(kRateCurve.size() == 64);

// Envelope delay in ticks, and the amount curve of the envelope and LFO amplitude routes.
// Index 55 holds 125 on the hardware (not 115); kept as it is.
inline constexpr auto kAmountCurve = std::to_array<std::uint8_t>(
    {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
     16, 17, 18, 19, 20, 21, 22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
     32, 33, 34, 35, 36, 37, 38,  39,  40,  41,  42,  43,  44,  48,  52,  57,
     62, 68, 74, 81, 88, 96, 105, 125, 136, 148, 161, 176, 192, 209, 228, 255});
static_assert(kAmountCurve.size() == 64);

// Amount curve of the routes into the DCO frequencies (1/256 semitone per unit of source).
inline constexpr auto kPitchModCurve = std::to_array<std::uint16_t>(
    {0,   1,   2,   3,   4,   5,    6,    8,    10,   12,   14,   16,   18,   21,   24,   27,
     30,  33,  36,  40,  44,  48,   52,   56,   60,   65,   70,   75,   80,   85,   90,   97,
     104, 114, 124, 134, 144, 156,  168,  181,  206,  230,  255,  320,  384,  448,  512,  544,
     608, 704, 768, 832, 960, 1056, 1152, 1344, 1568, 1792, 2080, 2240, 2592, 3104, 3616, 4160});
static_assert(kPitchModCurve.size() == 64);

// Amount curve of the routes into pulse widths, wave shapes, mix, filter and VCA 2.
inline constexpr auto kModCurve = std::to_array<std::uint16_t>(
    {0,     8,     16,    24,    32,    40,    48,    64,    80,    96,    112,   128,  148,
     168,   192,   216,   240,   288,   320,   352,   384,   416,   448,   480,   512,  544,
     576,   608,   640,   672,   704,   736,   800,   928,   1056,  1216,  1376,  1568, 1792,
     2048,  2336,  2656,  3008,  3456,  3936,  4096,  4608,  5408,  6144,  6816,  8192, 8832,
     10240, 12288, 14336, 16384, 18432, 20480, 22528, 24576, 26624, 28672, 30720, 32640});
static_assert(kModCurve.size() == 64);

// Portamento steps by rate (1/512 semitone per tick, or a fraction of 65,536).
inline constexpr auto kGlideTable = std::to_array<std::uint16_t>(
    {65535, 64516, 64516, 52900, 48400, 44100, 40000, 36100, 32400, 28900, 25600, 22500, 19600,
     16900, 14400, 12100, 10000, 8100,  6241,  4761,  3600,  2704,  2209,  2116,  2025,  1936,
     1849,  1764,  1681,  1600,  1521,  1444,  1369,  1296,  1225,  1156,  1089,  1024,  961,
     900,   841,   784,   729,   676,   625,   576,   529,   484,   441,   400,   361,   324,
     289,   170,   100,   50,    30,    20,    12,    10,    8,     6,     4,     2});
static_assert(kGlideTable.size() == 64);

// DCO 2 detune in 1/256 semitone for detune -31..31 (index detune + 31).
inline constexpr auto kDetuneTable = std::to_array<std::int8_t>(
    {-127, -110, -100, -95, -90, -85, -80, -75, -70, -65, -60, -55, -50, -45, -40, -35,
     -30,  -25,  -20,  -17, -14, -12, -10, -8,  -7,  -6,  -5,  -4,  -3,  -2,  -1,  0,
     1,    2,    3,    4,   5,   6,   7,   8,   10,  12,  14,  17,  20,  25,  30,  35,
     40,   45,   50,   55,  60,  65,  70,  75,  80,  85,  90,  95,  100, 110, 127});
static_assert(kDetuneTable.size() == 63);

// Pitch offsets of a unison stack in 1/256 semitone, by position mod 6.
inline constexpr auto kUnisonOffsets = std::to_array<std::int32_t>({0, 6, 12, 18, 24, 30});

// VCA 1 level in dB at levels 0, 5, 10, ... 60.
inline constexpr auto kVcaLevelDb =
    std::to_array<float>({-74.4f, -73.6f, -69.1f, -61.5f, -52.9f, -44.2f, -35.6f, -27.8f, -19.6f,
                          -12.2f, -6.3f, -2.6f, -0.8f});
static_assert(kVcaLevelDb.size() == 13);

// Oscillator period in microseconds per whole semitone of DCO pitch (69 is 2273, 440 Hz);
// index 128 is 0 so that the last semitone can interpolate.
inline constexpr auto kPeriodTable = std::to_array<std::uint16_t>(
    {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 64793, 61156,
     57724, 54484, 51426, 48540, 45815, 43244, 40817, 38526, 36364, 34323, 32396, 30578, 28862,
     27242, 25713, 24270, 22907, 21622, 20408, 19263, 18182, 17161, 16198, 15289, 14430, 13621,
     12856, 12135, 11454, 10811, 10204, 9631,  9091,  8581,  8099,  7645,  7215,  6810,  6428,
     6067,  5727,  5405,  5102,  4816,  4545,  4290,  4050,  3822,  3608,  3405,  3214,  3034,
     2863,  2703,  2557,  2408,  2273,  2145,  2025,  1911,  1804,  1703,  1607,  1517,  1432,
     1351,  1276,  1204,  1136,  1073,  1012,  956,   902,   851,   804,   758,   716,   676,
     638,   602,   568,   536,   506,   478,   451,   426,   402,   379,   358,   338,   319,
     301,   284,   268,   253,   239,   225,   213,   201,   190,   179,   169,   159,   150,
     142,   134,   127,   119,   113,   106,   100,   95,    89,    84,    80,    0});
static_assert(kPeriodTable.size() == 129);

} // namespace matrix
