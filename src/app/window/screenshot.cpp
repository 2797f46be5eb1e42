#include "app/window/screenshot.h"

#include "app/window/main_window.h"
#include "app/window/tool_windows.h"
#include "dbtools/window/explorer_window.h"
#include "dbtools/window/query_window.h"
#include "extraction/window/morvil_window.h"
#include "schema/window/install_prompt.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/tool_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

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

// Waits for `signal` of `sender`, at most a minute.
template <class Sender, class Signal>
void waitFor(Sender* sender, Signal signal, bool running) {
    if (!running)
        return;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sign-in failures are the picture's failure, not a message box nobody can close.
class QuietSignIn : public SessionView {
public:
    void showMessage(MessageIcon, const std::string&, const std::string& text) override { problem = text; }
    std::string problem;
};

bool signInFor(MainWindow& main, const ScreenshotSignIn& signIn, QString& error) {
    QuietSignIn view;
    session().connect(signIn.host.toStdString(), signIn.user.toStdString(), signIn.password.toStdString(), view);
    if (!session().connected()) {
        error = QStringLiteral("Could not sign in for the picture: ") + QString::fromStdString(view.problem);
        return false;
    }
    main.SetToolBar();
    return true;
}

// Fills the window as its user would before the picture: the oven lists CDR files,
// the query window runs statements, the explorer chooses a database and a table.
void fillWindow(ToolWindow* window, const QStringList& arguments) {
    if (auto* oven = qobject_cast<mdiMorvil*>(window); oven && !arguments.isEmpty())
        oven->addFiles(arguments);
    if (auto* query = qobject_cast<mdiQ*>(window)) {
        for (const QString& statement : arguments) {
            auto* line = query->findChild<QLineEdit*>(QStringLiteral("txtQ"));
            line->setText(statement);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(line, &enter);
            waitFor(query, &mdiQ::runFinished, query->running());
        }
    }
    if (auto* explorer = qobject_cast<mdiExp*>(window)) {
        if (!arguments.isEmpty())
            explorer->chooseDatabase(arguments.value(0));
        if (arguments.size() > 1) {
            explorer->chooseTable(arguments.value(1));
            waitFor(explorer, &mdiExp::dataFilled, explorer->fillingData());
            explorer->showTab(mdiExp::DataTab);
        }
    }
}

QPixmap grabToolWindow(const QString& name, const QStringList& arguments, const ScreenshotSignIn* signIn,
                       QString& error) {
    MainWindow main;
    main.resize(kMainWindowSize);
    main.show();
    if (signIn != nullptr && !signInFor(main, *signIn, error))
        return QPixmap();
    // A message box would wait for a person: the first message is the picture's error.
    QStringList messages;
    setMessageHook([&messages](Icon, const QString&, const QString& text, bool) {
        messages << text;
        return QMessageBox::Ok;
    });
    ToolWindow* window = main.ShowForm(name);
    if (name == QLatin1String("mdiExp") && window != nullptr)
        QMetaObject::invokeMethod(window, "InitExplorer", Qt::DirectConnection);
    fillWindow(window, arguments);
    settle();
    setMessageHook(nullptr);
    if (!messages.isEmpty()) {
        error = QStringLiteral("The window said: ") + messages.join(QStringLiteral("; "));
        return QPixmap();
    }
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

bool screenshotTakesArguments(const QString& window) {
    return window == QLatin1String("mdiMorvil") || window == QLatin1String("mdiQ") ||
           window == QLatin1String("mdiExp");
}

bool writeScreenshot(const QString& window, const QString& file, QString& error, const QStringList& arguments,
                     const ScreenshotSignIn* signIn) {
    if (!screenshotNames().contains(window)) {
        error = QStringLiteral("Unknown window \"%1\"; known windows: %2")
                    .arg(window, screenshotNames().join(QStringLiteral(", ")));
        return false;
    }
    QPixmap picture = window == QLatin1String("mainwindow") ? grabMainWindow()
                      : window == QLatin1String("install")  ? grabInstallPrompt()
                                                            : grabToolWindow(toolWindowName(window), arguments, signIn, error);
    if (picture.isNull() && !error.isEmpty())
        return false;
    if (picture.isNull() || !picture.save(file, "PNG")) {
        error = QStringLiteral("Could not write the picture \"%1\"").arg(file);
        return false;
    }
    return true;
}

}  // namespace tevra::ui
