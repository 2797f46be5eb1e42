#include "platform/settings.h"

#include "platform/program.h"

#include <QSettings>
#include <QString>

namespace tevra {
namespace {

// Organisation and application both carry the program's name.
QString settingsName() { return QString::fromLatin1(kProgramTitle); }

std::string readText(const char* group, const char* key) {
    QSettings settings(settingsName(), settingsName());
    settings.beginGroup(QString::fromLatin1(group));
    return settings.value(QString::fromLatin1(key)).toString().toStdString();
}

}  // namespace

LastSession readLastSession() { return {readText("LastSession", "Host"), readText("LastSession", "User")}; }

void writeLastSession(const std::string& host, const std::string& user) {
    QSettings settings(settingsName(), settingsName());
    settings.beginGroup(QStringLiteral("LastSession"));
    settings.setValue(QStringLiteral("Host"), QString::fromStdString(host));
    settings.setValue(QStringLiteral("User"), QString::fromStdString(user));
    settings.endGroup();
    settings.sync();
}

std::string workFolderSetting() { return readText("Paths", "WorkFolder"); }

void setWorkFolderSetting(const std::string& folder) {
    QSettings settings(settingsName(), settingsName());
    settings.setValue(QStringLiteral("Paths/WorkFolder"), QString::fromStdString(folder));
    settings.sync();
}

std::string dumpFolderSetting() { return readText("Paths", "DumpFolder"); }

void setDumpFolderSetting(const std::string& folder) {
    QSettings settings(settingsName(), settingsName());
    settings.setValue(QStringLiteral("Paths/DumpFolder"), QString::fromStdString(folder));
    settings.sync();
}

std::string updatePageSetting() { return readText("Help", "UpdatePage"); }

void setUpdatePageSetting(const std::string& address) {
    QSettings settings(settingsName(), settingsName());
    settings.setValue(QStringLiteral("Help/UpdatePage"), QString::fromStdString(address));
    settings.sync();
}

std::string settingsFileName() { return QSettings(settingsName(), settingsName()).fileName().toStdString(); }

}  // namespace tevra
