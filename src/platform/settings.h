#pragma once
// The program's persisted settings, over QSettings (organisation and application
// "Tevra"): the host and user of the last successful sign-in, and the work folder.
// Passwords are never stored.

#include <string>

namespace tevra {

struct LastSession {
    std::string host;
    std::string user;
};

// Group "LastSession", keys "Host" and "User". Values that cannot be read are empty.
LastSession readLastSession();
// Failures to store are ignored: they never stop a sign-in.
void writeLastSession(const std::string& host, const std::string& user);

// Group "Paths", key "WorkFolder": the folder that stands for the drive root; empty
// when not set.
std::string workFolderSetting();
void setWorkFolderSetting(const std::string& folder);

// Group "Paths", key "DumpFolder": the database server's own folder for the month's
// dump files, as the server names it; empty when not set (the run then takes the
// server's secure_file_priv folder, else /dump).
std::string dumpFolderSetting();
void setDumpFolderSetting(const std::string& folder);

// Group "Help", key "UpdatePage": the address "Updates Online" opens; empty (the
// default) when nobody has set one.
std::string updatePageSetting();
void setUpdatePageSetting(const std::string& address);
// The file the settings are kept in, to tell a user where to set one by hand.
std::string settingsFileName();

}  // namespace tevra
