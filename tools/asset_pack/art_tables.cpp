// The game's asset names and design points that the placeholder pictures are drawn around.
#include "tools/asset_pack/art_tables.h"

#include <cstdio>

namespace asset_pack {

// clang-format off
const std::array<LevelArt, 10> kLevelArt{{
    {1, "level1Bg.png", "level1Decorate.png", "level1_small%d.png", "Level1_big_%d.png", "Untitled 1.plist",
     {{{199, 199}, {805, 312}, {560, 469}, {786, 180}, {506, 211}, {36, 150}, {650, 191}, {971, 167}, {383, 195}, {49, 258}}}},
    {2, "level_2.png", "level_2Decorate.png", "level2bigobj%d.png", "level2smallobj%d.png", "level8.plist",
     {{{986, 261}, {123, 202}, {836, 317}, {510, 377}, {352, 174}, {634, 320}, {411, 260}, {162, 315}, {763, 214}, {630, 187}}}},
    {3, "level3Bg.png", "level3Decorate.png", "level3smallobj%d.png", "level3bigobj%d.png", "level7.plist",
     {{{733, 388}, {190, 196}, {714, 301}, {504, 382}, {608, 164}, {250, 279}, {560, 316}, {350, 262}, {1003, 328}, {402, 342}}}},
    {4, "level4Bg.png", "level4Decorate.png", "level4smallobj%d.png", "level4bigobj%d.png", "level5.plist",
     {{{586, 215}, {934, 168}, {20, 242}, {224, 416}, {35, 396}, {141, 588}, {1005, 481}, {457, 181}, {174, 294}, {628, 328}}}},
    {5, "level5Bg.png", "level5Decorate.png", "level5smallobj%d.png", "level5bigobj%d.png", "level5.plist",
     {{{781, 282}, {397, 497}, {967, 180}, {506, 298}, {365, 218}, {928, 290}, {602, 197}, {205, 306}, {131, 159}, {787, 199}}}},
    {6, "level6Bg.png", "level6Decorate.png", "level6smallobj%d.png", "level6bigobject%d.png", "level6.plist",
     {{{939, 304}, {186, 562}, {722, 444}, {299, 264}, {531, 335}, {639, 203}, {1000, 200}, {426, 221}, {634, 301}, {848, 321}}}},
    {7, "level7BG.png", "level7Decorate.png", "level7smallobj%d.png", "level7bigobj%d.png", "level7.plist",
     {{{790, 325}, {219, 292}, {999, 185}, {402, 389}, {585, 368}, {671, 541}, {466, 354}, {280, 145}, {924, 357}, {652, 321}}}},
    {8, "level8Bg.png", "level8Decorate.png", "level8smallobj%d.png", "level8bigobj%d.png", "level8.plist",
     {{{619, 247}, {839, 235}, {726, 145}, {557, 175}, {215, 141}, {971, 167}, {458, 254}, {115, 506}, {73, 239}, {758, 307}}}},
    {9, "level9Bg.png", "level9Decorate.png", "level9smallobj%d.png", "level9bigobj%d.png", "level9.plist",
     {{{1003, 325}, {336, 532}, {985, 138}, {492, 357}, {641, 271}, {81, 331}, {760, 179}, {224, 210}, {842, 505}, {27, 372}}}},
    {10, "level10Bg.png", "level10Decorate.png", "level10smallobj%d.png", "level10bigobj%d.png", "level11particle.plist",
     {{{632, 255}, {144, 150}, {781, 240}, {52, 536}, {18, 230}, {577, 309}, {997, 404}, {613, 193}, {197, 278}, {1005, 235}}}},
}};
// clang-format on

std::string formatName(const char* pattern, int number) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, number);
    return buffer;
}

}  // namespace asset_pack
