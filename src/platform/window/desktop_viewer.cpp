/*
 * Hands a local file or an address to the desktop through Qt, once a process-wide switch shared by
 * both calls allows it.
 */
#include "platform/window/desktop_viewer.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <atomic>

namespace tevra {
namespace {

std::atomic<bool>& enabledFlag() {
    // Reads the environment once, at the first use; a variable set to nothing still counts as set.
    static std::atomic<bool> enabled{!qEnvironmentVariableIsSet("TEVRA_NO_DESKTOP_OPEN")};
    return enabled;
}

}  // namespace

bool desktopViewerEnabled() { return enabledFlag().load(); }

void setDesktopViewerEnabled(bool enabled) { enabledFlag() = enabled; }

bool openInDesktopViewer(const std::string& path) {
    return desktopViewerEnabled() && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool openAddressInDesktopViewer(const std::string& address) {
    return desktopViewerEnabled() && QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(address)));
}

}  // namespace tevra
