/*
 * Draws one window, chosen by name, into a PNG file. writeScreenshot checks the name, signs in
 * where wanted, picks the grab function and saves the pixmap it returns. Each grab function builds
 * its window afresh, shows it and lets settle() run pending events before grabbing. The sign-in
 * reaches the windows through the shared session(), so it comes before they are built.
 */
#include "app/window/screenshot.h"

#include "app/window/main_window.h"
#include "app/window/tool_windows.h"
#include "dbtools/window/empty_drop.h"
#include "extraction/window/morvil_window.h"
#include "platform/settings.h"
#include "schema/window/install_prompt.h"
#include "session/session.h"
#include "ui/tool_window.h"

#include <QApplication>
#include <QPixmap>

#include <cstdlib>

namespace tevra::ui {
namespace {

// A size a workstation screen gives a maximised window, whatever the offscreen screen.
const QSize kMainWindowSize(1280, 800);

// Handling one event can post others, such as a layout request that leads to a repaint, so the
// queue is worked through several times.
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

class QuietSessionView : public SessionView {
public:
    // Messages are dropped, so a failed sign-in shows nothing here; signInForPicture asks
    // session().connected() instead.
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}
};

// With TEVRA_PASSWORD set, the windows are drawn signed in to the last host as the last
// user, so that their lists show the server's databases; TEVRA_SCREENSHOT_TABLE
// (DATABASE.TABLE) makes that table the current one.
void signInForPicture() {
    const char* password = std::getenv("TEVRA_PASSWORD");
    const LastSession last = readLastSession();
    // getenv gives null for an unset variable, so a password that is set but empty is still tried.
    if (password == nullptr || last.host.empty() || last.user.empty())
        return;
    QuietSessionView quiet;
    session().connect(last.host, last.user, password, quiet);
    const std::string table = qEnvironmentVariable("TEVRA_SCREENSHOT_TABLE").toStdString();
    // Splits at the first dot: "cdr.jan09" gives database "cdr" and table "jan09". Without a dot
    // the current table stays as it is.
    const std::size_t dot = table.find('.');
    if (session().connected() && dot != std::string::npos) {
        session().currentDatabase = table.substr(0, dot);
        session().currentTable = table.substr(dot + 1);
    }
}

// frmDBOP asking to empty the current table, or raw.raw when signed in to none.
QPixmap grabConfirmation() {
    Confirmation confirmation{DbOperation::EmptyTable, "raw", "raw", 0};
    // If preparing throws, the assignment does not happen and the raw.raw confirmation above is
    // drawn.
    try {
        if (session().connected())
            confirmation = prepareConfirmation(session().connection(), DbOperation::EmptyTable,
                                               session().currentDatabase, session().currentTable);
    } catch (const std::exception&) {
    }
    MainWindow main;
    auto* window = new frmDBOP(main, &main);
    window->Prepare(confirmation);
    window->show();
    settle();
    return window->grab();
}

QPixmap grabToolWindow(const QString& name, const QStringList& cdrFiles) {
    MainWindow main;
    main.resize(kMainWindowSize);
    main.show();
    ToolWindow* window = main.ShowForm(name);
    // The cast also gives null for a null window. Files are added before settle() so that the
    // picture shows them.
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
                       QStringLiteral("about"), QStringLiteral("frmDBOP")} +
           toolWindowNames();
}

bool writeScreenshot(const QString& window, const QString& file, QString& error, const QStringList& cdrFiles) {
    if (!screenshotNames().contains(window)) {
        error = QStringLiteral("Unknown window \"%1\"; known windows: %2")
                    .arg(window, screenshotNames().join(QStringLiteral(", ")));
        return false;
    }
    // Every other name, "install" and "about" included, tries the sign-in first.
    if (window != QLatin1String("login") && window != QLatin1String("mainwindow"))
        signInForPicture();
    QPixmap picture = window == QLatin1String("mainwindow") ? grabMainWindow()
                      : window == QLatin1String("install")  ? grabInstallPrompt()
                      : window == QLatin1String("frmDBOP")  ? grabConfirmation()
                                                            : grabToolWindow(toolWindowName(window), cdrFiles);
    // A null pixmap, as grabToolWindow returns when ShowForm gives no window, ends in the same
    // error as a failed save.
    if (picture.isNull() || !picture.save(file, "PNG")) {
        error = QStringLiteral("Could not write the picture \"%1\"").arg(file);
        return false;
    }
    return true;
}

}  // namespace tevra::ui
