#pragma once
// The work folder stands for the workstation's drive root: "c:\morvil.txt" is the file
// morvil.txt in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace tevra {

// The folder given by the command line (setWorkFolder), else the setting, else
// $TEVRA_HOME, else ~/Tevra. Not created.
std::filesystem::path workFolder();
// Used by the command line's --work-dir for the rest of the run; empty clears it.
void setWorkFolder(const std::filesystem::path& folder);
// The work folder, created when missing. Throws std::filesystem::filesystem_error.
std::filesystem::path ensureWorkFolder();

// A workstation path as the windows show it. A drive root ("c:\", any drive letter)
// and a relative path lead into the work folder; "\" and "/" both separate folders
// there; a path that begins with "/" is used as it stands, a backslash in it being
// part of a file's name. workPath("c:\morvil.txt") and
// workPath("morvil.txt") both give WORK/morvil.txt.
std::filesystem::path workPath(std::string_view path);

}  // namespace tevra
