#include "screenshot/screenshot.h"

#include "app/window/main_window.h"
#include "app/window/tool_windows.h"
#include "audit/window/audit_window.h"
#include "dbtools/window/empty_drop.h"
#include "dbtools/window/explorer_window.h"
#include "dbtools/window/query_window.h"
#include "extraction/window/morvil_window.h"
#include "platform/settings.h"
#include "schema/window/install_prompt.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/tool_window.h"
#include "ui/window_state.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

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
    if (window == QLatin1String("login")) return QStringLiteral("mdiLogin");
    if (window == QLatin1String("about")) return QStringLiteral("mdiAbout");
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
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}
};

// With TEVRA_PASSWORD set, the windows are drawn signed in to the last host as the last
// user, so that their lists show the server's databases; TEVRA_SCREENSHOT_TABLE
// (DATABASE.TABLE) makes that table the current one.
void signInForPicture() {
    const char* password = std::getenv("TEVRA_PASSWORD");
    const LastSession last = readLastSession();
    if (password == nullptr || last.host.empty() || last.user.empty()) return;
    QuietSessionView quiet;
    session().connect(last.host, last.user, password, quiet);
    const std::string table = qEnvironmentVariable("TEVRA_SCREENSHOT_TABLE").toStdString();
    const std::size_t dot = table.find('.');
    if (session().connected() && dot != std::string::npos) {
        sharedWindowState().currentDatabase = table.substr(0, dot);
        sharedWindowState().currentTable = table.substr(dot + 1);
    }
}

// frmDBOP asking to empty the current table, or raw.raw when signed in to none.
QPixmap grabConfirmation() {
    Confirmation confirmation{DbOperation::EmptyTable, "raw", "raw", 0};
    try {
        if (session().connected())
            confirmation = prepareConfirmation(session().connection(), DbOperation::EmptyTable,
                                               sharedWindowState().currentDatabase, sharedWindowState().currentTable);
    } catch (const std::exception&) {
    }
    MainWindow main;
    auto* window = new frmDBOP(main, &main);
    window->Prepare(confirmation);
    window->show();
    settle();
    return window->grab();
}

// Waits for `signal` of `sender`, at most a minute.
template <class Sender, class Signal>
void waitFor(Sender* sender, Signal signal, bool running) {
    if (!running) return;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fills the window as its user would before the picture: the oven lists CDR files,
// the query window runs statements, the explorer chooses a database and a table, the
// month audit audits a month (MONTH YEAR) and lists the calls of a day (EXCHANGE DAY).
void fillWindow(ToolWindow* window, const QStringList& arguments) {
    if (auto* audit = qobject_cast<mdiAudit*>(window); audit && arguments.size() >= 2) {
        audit->findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(arguments.value(0));
        audit->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentText(arguments.value(1));
        audit->findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
        waitFor(audit, &mdiAudit::runFinished, audit->running());
        if (arguments.size() >= 4) {
            audit->showDay(arguments.value(2).toStdString(), arguments.value(3).toInt());
            waitFor(audit, &mdiAudit::runFinished, audit->running());
        }
    }
    if (auto* oven = qobject_cast<mdiMorvil*>(window); oven && !arguments.isEmpty()) oven->addFiles(arguments);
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
        if (!arguments.isEmpty()) explorer->chooseDatabase(arguments.value(0));
        if (arguments.size() > 1) {
            explorer->chooseTable(arguments.value(1));
            waitFor(explorer, &mdiExp::dataFilled, explorer->fillingData());
            explorer->showTab(mdiExp::DataTab);
        }
    }
}

QPixmap grabToolWindow(const QString& name, const QStringList& arguments, QString& error) {
    MainWindow main;
    main.resize(kMainWindowSize);
    main.show();
    // The main window starts signed out, as the program does.
    signInForPicture();
    main.SetToolBar();
    // A message box would wait for a person: the first message is the picture's error.
    QStringList messages;
    setMessageHook([&messages](MessageIcon, const QString&, const QString& text, bool) {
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
                       QStringLiteral("about"), QStringLiteral("frmDBOP")} +
           toolWindowNames();
}

bool screenshotTakesArguments(const QString& window) {
    return window == QLatin1String("mdiMorvil") || window == QLatin1String("mdiQ") ||
           window == QLatin1String("mdiExp") || window == QLatin1String("mdiAudit");
}

bool writeScreenshot(const QString& window, const QString& file, QString& error, const QStringList& arguments) {
    if (!screenshotNames().contains(window)) {
        error = QStringLiteral("Unknown window \"%1\"; known windows: %2")
                    .arg(window, screenshotNames().join(QStringLiteral(", ")));
        return false;
    }
    if (window != QLatin1String("login") && window != QLatin1String("mainwindow")) signInForPicture();
    QPixmap picture = window == QLatin1String("mainwindow") ? grabMainWindow()
                      : window == QLatin1String("install")  ? grabInstallPrompt()
                      : window == QLatin1String("frmDBOP")  ? grabConfirmation()
                                                            : grabToolWindow(toolWindowName(window), arguments, error);
    if (picture.isNull() && !error.isEmpty()) return false;
    if (picture.isNull() || !picture.save(file, "PNG")) {
        error = QStringLiteral("Could not write the picture \"%1\"").arg(file);
        return false;
    }
    return true;
}

}  // namespace tevra::ui
