#include "app/window/screenshot.h"

#include "app/window/main_window.h"
#include "app/window/tool_windows.h"
#include "extraction/window/morvil_window.h"
#include "schema/window/install_prompt.h"
#include "ui/tool_window.h"

#include <QApplication>
#include <QPixmap>

namespace tevra::ui {
namespace {

// A size a workstation screen gives a maximised window, whatever the offscreen screen.
const QSize kMainWindowSize(1280, 800);

void settle() {
    for (int round = 0; round < 5; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

QString toolWindowName(const QString& window) {
    if (window == QLatin1String("login"))
        return QStringLiteral("mdiLogin");
    if (window == QLatin1String("about"))
        return QStringLiteral("mdiAbout");
    return window;
}

QPixmap grabMainWindow() {
    MainWindow main;
    main.resize(kMainWindowSize);
    main.show();
    settle();
    return main.grab();
}

QPixmap grabToolWindow(const QString& name, const QStringList& cdrFiles) {
    MainWindow main;
    main.resize(kMainWindowSize);
    main.show();
    ToolWindow* window = main.ShowForm(name);
    if (auto* oven = qobject_cast<mdiMorvil*>(window); oven && !cdrFiles.isEmpty())
        oven->addFiles(cdrFiles);
    settle();
    return window != nullptr ? window->grab() : QPixmap();
}

QPixmap grabInstallPrompt() {
    InstallPrompt prompt;
    prompt.show();
    settle();
    return prompt.grab();
}

}  // namespace

QStringList screenshotNames() {
    return QStringList{QStringLiteral("mainwindow"), QStringLiteral("login"), QStringLiteral("install"),
                       QStringLiteral("about")} +
           toolWindowNames();
}

bool writeScreenshot(const QString& window, const QString& file, QString& error, const QStringList& cdrFiles) {
    if (!screenshotNames().contains(window)) {
        error = QStringLiteral("Unknown window \"%1\"; known windows: %2")
                    .arg(window, screenshotNames().join(QStringLiteral(", ")));
        return false;
    }
    QPixmap picture = window == QLatin1String("mainwindow") ? grabMainWindow()
                      : window == QLatin1String("install")  ? grabInstallPrompt()
                                                            : grabToolWindow(toolWindowName(window), cdrFiles);
    if (picture.isNull() || !picture.save(file, "PNG")) {
        error = QStringLiteral("Could not write the picture \"%1\"").arg(file);
        return false;
    }
    return true;
}

}  // namespace tevra::ui
