// Global game state shared by every screen, the stored-settings keys and the guarded sound effect.
#pragma once

// Plain globals: screens never pass values to each other, they meet here. All access happens on
// the engine's main thread.
extern int HINTS;  // hints left; mirrors the stored "HINTS"
extern int MUSIC;  // 1 = sound on; every other value = off
extern int IS_levelcomlete;
extern int counter;  // hidden objects found in the running level
extern int Level_1_Score;
extern int Level_2_Score;
extern int Level_3_Score;
extern int Level_4_Score;
extern int Level_5_Score;
extern int Level_6_Score;
extern int Level_7_Score;
extern int Level_8_Score;
extern int Level_9_Score;
extern int Level_10_Score;
extern int getlevelno1;  // current-level markers, 0 or 1
extern int getlevelno2;
extern int getlevelno3;
extern int getlevelno4;
extern int getlevelno5;
extern int getlevelno6;
extern int getlevelno7;
extern int getlevelno8;
extern int getlevelno9;
extern int getlevelno10;

namespace game {

inline constexpr int kLevelCount = 10;

// Score and current-level marker of level n (1 .. 10); one class template serves all levels.
int& levelScore(int n);
int& levelMarker(int n);
// Marker n to 1, the nine others to 0.
void selectLevel(int n);

// Keys of the persistent settings store.
inline constexpr const char* kKeyRunMoreThanOnce = "isRunMoreThanOnce";
inline constexpr const char* kKeyHints = "HINTS";
inline constexpr const char* kKeyLevelNo = "GET_LEVEL_NO";

inline constexpr int kInitialHints = 10;

// The font of the level's labels and of the level-complete panel's score.
inline constexpr const char* kLabelFont = "fonts/Marker Felt.ttf";

// Sound files shared by several screens.
inline constexpr const char* kBackgroundMusic = "bg.mp3";
inline constexpr const char* kClickSound = "button-28.mp3";
inline constexpr const char* kPanelClickSound = "button-09.mp3";

// Plays a one-shot effect only while sound is on; true when it was played.
bool playGuardedEffect(const char* file);

}  // namespace game
