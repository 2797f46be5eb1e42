/*
 * Chooses the folder that workstation paths are resolved against and maps such paths into it. The
 * choice is made afresh whenever a path needs it, so setWorkFolder affects later results but not
 * paths already returned.
 */
#include "platform/work_folder.h"

#include "platform/settings.h"

#include <cctype>
#include <cstdlib>

namespace tevra {
namespace {

std::filesystem::path& commandLineFolder() {
    static std::filesystem::path folder;
    return folder;
}

// An unset variable and an empty one both give an empty string, so workFolder passes over either.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool startsWithDrive(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

std::filesystem::path workFolder() {
    if (!commandLineFolder().empty()) return commandLineFolder();
    if (std::string setting = workFolderSetting(); !setting.empty()) return setting;
    if (std::string home = environment("TEVRA_HOME"); !home.empty()) return home;
    return std::filesystem::path(environment("HOME")) / "Tevra";
}

void setWorkFolder(const std::filesystem::path& folder) { commandLineFolder() = folder; }

std::filesystem::path ensureWorkFolder() {
    std::filesystem::path folder = workFolder();
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path workPath(std::string_view path) {
    bool onDrive = startsWithDrive(path);
    // A path of this machine is taken as it stands: a backslash in it is part of a name.
    if (!onDrive && !path.empty() && path.front() == '/') return std::filesystem::path(path);
    // The slash after the colon is dropped further down, because joining an absolute path would
    // discard the work folder: "c:\logs\a.txt" becomes "\logs\a.txt", then "/logs/a.txt", then
    // "logs/a.txt".
    if (onDrive) path.remove_prefix(2);
    std::string normalised(path);
    for (char& c : normalised) {
        if (c == '\\') c = '/';
    }
    if (!onDrive && !normalised.empty() && normalised.front() == '/') return normalised;
    while (!normalised.empty() && normalised.front() == '/') normalised.erase(0, 1);
    return (workFolder() / normalised).lexically_normal();
}

}  // namespace tevra
