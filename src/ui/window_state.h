#pragma once
// What the windows share beyond the sign-in: the database and table made current by
// the explorer (and by creating a table), which the import, export, new-table window
// and the empty and drop commands start from, and the title colour of the windows'
// captions. One for the program, on the window thread.

#include <string>

namespace tevra {

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

struct WindowState {
    std::string currentDatabase;
    std::string currentTable;
    Rgb titleColour{0, 64, 64};
};

WindowState& sharedWindowState();

}  // namespace tevra
