// Language strings the reader's dialogs share, by their numbers in the
// language packs.
#pragma once

inline constexpr int kStrDlgOk = 617;
inline constexpr int kStrDlgCancel = 618;
inline constexpr int kStrDlgAdd = 623;
inline constexpr int kStrDlgRemove = 624;
inline constexpr int kStrDlgEdit = 625;
