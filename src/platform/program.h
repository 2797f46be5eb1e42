#pragma once
// The program's name: the title of its messages unless a message names another, the
// main window's caption, and the name its settings are kept under.

namespace tevra {

inline constexpr const char* kProgramTitle = "Tevra";

}  // namespace tevra
