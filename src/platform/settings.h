#pragma once
// The program's persisted settings, over QSettings (organisation and application
// "Tevra"): the host and user of the last successful sign-in, and the work folder.
// Passwords are never stored.

#include <string>
#include <utility>
#include <vector>

namespace tevra {

struct LastSession {
    std::string host;
    std::string user;
};

// Every setter writes the file at once and gives back why it could not: empty when
// the setting is stored, else a sentence naming the settings file. The caller says it
// to the user; a setting that did not stick is never passed over in silence.

// Group "LastSession", keys "Host" and "User". Values that cannot be read are empty.
LastSession readLastSession();
// A failure to store does not stop a sign-in; the face tells it.
[[nodiscard]] std::string writeLastSession(const std::string& host, const std::string& user);

// Group "Paths", key "WorkFolder": the folder that stands for the drive root; empty
// when not set.
std::string workFolderSetting();
[[nodiscard]] std::string setWorkFolderSetting(const std::string& folder);

// Group "Paths", key "DumpFolder": the database server's own folder for the month's
// dump files, as the server names it; empty when not set (the run then takes the
// server's secure_file_priv folder, else /dump).
std::string dumpFolderSetting();
[[nodiscard]] std::string setDumpFolderSetting(const std::string& folder);

// Group "Paths", key "LastFileFolder": the folder a file dialog last chose a file in;
// empty before the first.
std::string lastFileFolderSetting();
[[nodiscard]] std::string setLastFileFolderSetting(const std::string& folder);

// Group "Help", key "UpdatePage": the address "Updates Online" opens; empty (the
// default) when nobody has set one.
std::string updatePageSetting();
[[nodiscard]] std::string setUpdatePageSetting(const std::string& address);
// Any text setting by its "Group/Key" name, for the subsystems that keep settings of
// their own (the servers' TLS choices); empty when not set.
std::string readSetting(const std::string& key);
// Stores the values ("Group/Key", text) together, as the setters above do.
[[nodiscard]] std::string writeSettings(const std::vector<std::pair<std::string, std::string>>& values);

// The file the settings are kept in, to tell a user where to set one by hand.
std::string settingsFileName();

}  // namespace tevra
