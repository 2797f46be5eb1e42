#pragma once
// The desktop's default viewer, standing in for Notepad, write.exe, the spreadsheet
// program and the browser: a finished log, report or workbook, or a web page, is
// shown there without waiting for it. Tests and scripts switch it off (the
// environment variable TEVRA_NO_DESKTOP_OPEN, or setDesktopViewerEnabled(false)); it
// then opens nothing and says so by its result. The desktop program only.

#include <string>

namespace tevra {

bool desktopViewerEnabled();
void setDesktopViewerEnabled(bool enabled);

// False when the viewer is switched off or the desktop could not open the file.
bool openInDesktopViewer(const std::string& path);
// The same for a web address ("www.example.com" is taken as http).
bool openAddressInDesktopViewer(const std::string& address);

}  // namespace tevra
