#include "platform/settings.h"

#include "platform/program.h"

#include <QSettings>
#include <QString>

#include <functional>

namespace tevra {
namespace {

// Organisation and application both carry the program's name.
QString settingsName() { return QString::fromLatin1(kProgramTitle); }

void withSettings(const std::function<void(QSettings&)>& use) {
    QSettings settings(settingsName(), settingsName());
    use(settings);
}

std::string readText(const char* group, const char* key) { return readSetting(std::string(group) + "/" + key); }

// Sets the values and writes them out at once. QSettings keeps a failure to itself
// until its status is asked, so it is asked after the sync.
std::string store(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string failure;
    withSettings([&](QSettings& settings) {
        for (const auto& [key, value] : values)
            settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
        settings.sync();
        if (settings.status() == QSettings::NoError) return;
        failure = "The settings could not be saved in " + settings.fileName().toStdString() +
                  (settings.status() == QSettings::AccessError ? ": the file cannot be written."
                                                               : ": the file is not a settings file.");
    });
    return failure;
}

}  // namespace

LastSession readLastSession() { return {readText("LastSession", "Host"), readText("LastSession", "User")}; }

std::string writeLastSession(const std::string& host, const std::string& user) {
    return store({{"LastSession/Host", host}, {"LastSession/User", user}});
}

std::string workFolderSetting() { return readText("Paths", "WorkFolder"); }

std::string setWorkFolderSetting(const std::string& folder) { return store({{"Paths/WorkFolder", folder}}); }

std::string dumpFolderSetting() { return readText("Paths", "DumpFolder"); }

std::string setDumpFolderSetting(const std::string& folder) { return store({{"Paths/DumpFolder", folder}}); }

std::string lastFileFolderSetting() { return readText("Paths", "LastFileFolder"); }

std::string setLastFileFolderSetting(const std::string& folder) { return store({{"Paths/LastFileFolder", folder}}); }

std::string updatePageSetting() { return readText("Help", "UpdatePage"); }

std::string setUpdatePageSetting(const std::string& address) { return store({{"Help/UpdatePage", address}}); }

std::string readSetting(const std::string& key) {
    std::string text;
    withSettings(
        [&](QSettings& settings) { text = settings.value(QString::fromStdString(key)).toString().toStdString(); });
    return text;
}

std::string writeSettings(const std::vector<std::pair<std::string, std::string>>& values) { return store(values); }

std::string settingsFileName() {
    std::string name;
    withSettings([&](QSettings& settings) { name = settings.fileName().toStdString(); });
    return name;
}

}  // namespace tevra
