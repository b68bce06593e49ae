// The level data table and the file names formatted from its patterns.
#include "game/tables/level_data.h"

#include <cstdio>

#include "game/tables/level_number.h"

namespace game {

// clang-format off
const std::array<LevelData, kLevelRows> kLevelData{{
    {1, "level1Bg.png", "level1Decorate.png", "level1_small%d.png", "Level1_big_%d.png",
     {{{199, 199}, {805, 312}, {560, 469}, {786, 180}, {506, 211}, {36, 150}, {650, 191}, {971, 167}, {383, 195}, {49, 258}}},
     {{{222, 56}, {368, 56}, {515, 56}, {656, 56}, {804, 56}, {222, 56}, {368, 56}, {515, 56}, {656, 56}, {796, 56}}},
     "Untitled 1.plist", "level1hint", "Is_Level_1_Score=%d"},
    {2, "level_2.png", "level_2Decorate.png", "level2bigobj%d.png", "level2smallobj%d.png",
     {{{986, 261}, {123, 202}, {836, 317}, {510, 377}, {352, 174}, {634, 320}, {411, 260}, {162, 315}, {763, 214}, {630, 187}}},
     {{{222, 56}, {368, 56}, {515, 56}, {656, 56}, {804, 56}, {222, 56}, {368, 56}, {515, 56}, {656, 56}, {807, 56}}},
     "level8.plist", "level2hint", "Is_Level_2_Score=%d"},
    {3, "level3Bg.png", "level3Decorate.png", "level3smallobj%d.png", "level3bigobj%d.png",
     {{{733, 388}, {190, 196}, {714, 301}, {504, 382}, {608, 164}, {250, 279}, {560, 316}, {350, 262}, {1003, 328}, {402, 342}}},
     {{{224, 57}, {368, 56}, {515, 56}, {656, 56}, {804, 56}, {222, 56}, {368, 56}, {515, 56}, {656, 56}, {807, 56}}},
     "level7.plist", "level3hint", "Is_Level_3_Score=%d"},
    {4, "level4Bg.png", "level4Decorate.png", "level4smallobj%d.png", "level4bigobj%d.png",
     {{{586, 215}, {934, 168}, {20, 242}, {224, 416}, {35, 396}, {141, 588}, {1005, 481}, {457, 181}, {174, 294}, {628, 328}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {515, 56}, {656, 56}, {807, 56}}},
     "level5.plist", "level4hint", "Is_Level_4_Score=%d"},
    {5, "level5Bg.png", "level5Decorate.png", "level5smallobj%d.png", "level5bigobj%d.png",
     {{{781, 282}, {397, 497}, {967, 180}, {506, 298}, {365, 218}, {928, 290}, {602, 197}, {205, 306}, {131, 159}, {787, 199}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {520, 56}, {660, 56}, {805, 56}}},
     "level5.plist", "level5hint", "Is_Level_5_Score=%d"},
    {6, "level6Bg.png", "level6Decorate.png", "level6smallobj%d.png", "level6bigobject%d.png",
     {{{939, 304}, {186, 562}, {722, 444}, {299, 264}, {531, 335}, {639, 203}, {1000, 200}, {426, 221}, {634, 301}, {848, 321}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {520, 56}, {660, 56}, {805, 56}}},
     "level6.plist", "level6hint", "Is_Level_6_Score=%d"},
    {7, "level7BG.png", "level7Decorate.png", "level7smallobj%d.png", "level7bigobj%d.png",
     {{{790, 325}, {219, 292}, {999, 185}, {402, 389}, {585, 368}, {671, 541}, {466, 354}, {280, 145}, {924, 357}, {652, 321}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}},
     "level7.plist", "level7hint", "Is_Level_7_Score=%d"},
    {8, "level8Bg.png", "level8Decorate.png", "level8smallobj%d.png", "level8bigobj%d.png",
     {{{619, 247}, {839, 235}, {726, 145}, {557, 175}, {215, 141}, {971, 167}, {458, 254}, {115, 506}, {73, 239}, {758, 307}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}},
     "level8.plist", "level8hint", "Is_Level_8_Score=%d"},
    {9, "level9Bg.png", "level9Decorate.png", "level9smallobj%d.png", "level9bigobj%d.png",
     {{{1003, 325}, {336, 532}, {985, 138}, {492, 357}, {641, 271}, {81, 331}, {760, 179}, {224, 210}, {842, 505}, {27, 372}}},
     {{{226, 56}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}},
     "level9.plist", "level9hint", "Is_Level_9_Score=%d"},
    {10, "level10Bg.png", "level10Decorate.png", "level10smallobj%d.png", "level10bigobj%d.png",
     {{{632, 255}, {144, 150}, {781, 240}, {52, 536}, {18, 230}, {577, 309}, {997, 404}, {613, 193}, {197, 278}, {1005, 235}}},
     {{{226, 56}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}},
     "level11particle.plist", "hint", "Is_Level_10_Score=%d"},
}};
// clang-format on

const LevelData& levelData(int n) {
    // The check logs its own warning, so nothing more is reported here. Falling back to a real row
    // keeps the returned reference valid: 0 or 11 gets the same object as 1, and a caller that
    // must tell them apart has to look at the number it passed.
    if (!isLevelNumber(n, "row")) {
        return kLevelData[0];
    }
    // The range check comes first, so the index runs from 0 for level 1 to 9 for level 10.
    // Unchecked, n = 0 would give -1, which the cast to an unsigned type turns into a huge index
    // far past the array.
    return kLevelData[static_cast<std::size_t>(n - 1)];
}

namespace {

// Shared by both picture lookups. The pattern itself is the printf format, so a table entry must
// hold exactly one int conversion: a second one would read an argument that is not passed.
std::string formatObject(const char* pattern, int object) {
    char name[64];
    // With "level1_small%d.png" and object 10 this writes "level1_small10.png". A result longer
    // than 63 characters would be cut there and still end in a zero; a long name from the table,
    // "level10smallobj10.png", has 21.
    std::snprintf(name, sizeof name, pattern, object);
    // The return type makes a std::string of the buffer, so the characters are copied before the
    // local array goes away.
    return name;
}

}  // namespace

// The object number is not range-checked: 11 gives a well-formed name although the row has no
// point for it. Do not infer the role from the file name: row 2 uses its "bigobj" pattern here,
// row 3 its "smallobj" one.
std::string sceneObjectFile(const LevelData& row, int object) {
    return formatObject(row.sceneObjectPattern, object);
}

// Row 1 with object 3 gives "Level1_big_3.png"; its capital L matters where file names are
// case-sensitive.
std::string panelIconFile(const LevelData& row, int object) {
    return formatObject(row.panelIconPattern, object);
}

}  // namespace game
