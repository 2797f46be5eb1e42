/*
 * Keeps the program's text settings through QSettings objects that each live for one call, so
 * nothing is cached here between calls. The named settings are constants holding their keys: a
 * getter asks its constant for the value, and a setter pairs it with the new text and passes it to
 * the store functions, which write, sync and check in one place. Getters report an unset value as
 * empty text; setters use empty text for success.
 */
#include "platform/settings.h"

#include "platform/program.h"

#include <QSettings>
#include <QString>

#include <functional>

namespace tevra {
namespace {

// Organisation and application both carry the program's name.
QString settingsName() { return QString::fromLatin1(kProgramTitle); }

// The QSettings object is gone when this returns, so `use` must copy out what it needs, as the
// readers do into a local string.
void withSettings(const std::function<void(QSettings&)>& use) {
    QSettings settings(settingsName(), settingsName());
    use(settings);
}

// One persisted text value; its key ("Group/Key") is spelt here once, for reading and
// for writing alike.
class TextSetting {
public:
    explicit constexpr TextSetting(const char* key) : key_(key) {}

    QString key() const { return QString::fromLatin1(key_); }
    std::string value() const {
        std::string text;
        // A missing key yields an invalid QVariant, whose text is empty, so an unset value and a
        // stored empty one look alike.
        withSettings([&](QSettings& settings) { text = settings.value(key()).toString().toStdString(); });
        return text;
    }

private:
    // A bare pointer, not a copy: the key must outlive the setting, as a string literal does.
    const char* key_;
};

// The slash parts group from key. Changing a key leaves a value saved under the old one unread.
constexpr TextSetting kLastHost{"LastSession/Host"};
constexpr TextSetting kLastUser{"LastSession/User"};
constexpr TextSetting kWorkFolder{"Paths/WorkFolder"};
constexpr TextSetting kDumpFolder{"Paths/DumpFolder"};
constexpr TextSetting kLastFileFolder{"Paths/LastFileFolder"};
constexpr TextSetting kUpdatePage{"Help/UpdatePage"};

// Sets the values and writes them out at once. QSettings keeps a failure to itself
// until its status is asked, so it is asked after the sync.
std::string store(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string failure;
    withSettings([&](QSettings& settings) {
        for (const auto& [key, value] : values)
            settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
        // setValue may leave the change in memory; without this the status could be asked before
        // the file was written.
        settings.sync();
        if (settings.status() == QSettings::NoError) return;
        failure = "The settings could not be saved in " + settings.fileName().toStdString() +
                  (settings.status() == QSettings::AccessError ? ": the file cannot be written."
                                                               : ": the file is not a settings file.");
    });
    return failure;
}

// Turns pairs such as {kWorkFolder, "/data"} into {"Paths/WorkFolder", "/data"}. The vector
// argument then selects the overload above, so this does not call itself.
std::string store(std::initializer_list<std::pair<TextSetting, std::string>> values) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& [setting, value] : values) keyed.emplace_back(setting.key().toStdString(), value);
    return store(keyed);
}

}  // namespace

LastSession readLastSession() { return {kLastHost.value(), kLastUser.value()}; }

// Host and user go through one store, hence one sync and one answer for both.
std::string writeLastSession(const std::string& host, const std::string& user) {
    return store({{kLastHost, host}, {kLastUser, user}});
}

std::string workFolderSetting() { return kWorkFolder.value(); }

std::string setWorkFolderSetting(const std::string& folder) { return store({{kWorkFolder, folder}}); }

std::string dumpFolderSetting() { return kDumpFolder.value(); }

std::string setDumpFolderSetting(const std::string& folder) { return store({{kDumpFolder, folder}}); }

std::string lastFileFolderSetting() { return kLastFileFolder.value(); }

std::string setLastFileFolderSetting(const std::string& folder) { return store({{kLastFileFolder, folder}}); }

std::string updatePageSetting() { return kUpdatePage.value(); }

std::string setUpdatePageSetting(const std::string& address) { return store({{kUpdatePage, address}}); }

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
