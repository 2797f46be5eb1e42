// tevra-gui: the desktop program. Without options it opens the main window;
// --write-icon draws the program's icon without a display. Pictures of the windows
// are the tool tevra-screenshot's (tools/screenshot).

#include "app/window/about_window.h"
#include "app/window/main_window.h"
#include "platform/program.h"
#include "platform/work_folder.h"
#include "session/cancel.h"
#include "ui/icons.h"
#include "ui/indicator_style.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A picture needs no display: the offscreen platform serves unless one was chosen.
void useOffscreenForPictures(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool picture = std::strcmp(argv[i], "--write-icon") == 0;
        if (picture && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

int fail(const QString& message) {
    QTextStream(stderr) << message << '\n';
    return 1;
}

// --help and --version are answered before the desktop starts: a terminal without a
// display gets them too.
bool onlyAsksForTexts(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0) return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenForPictures(argc, argv);
    std::unique_ptr<QCoreApplication> application;
    if (onlyAsksForTexts(argc, argv)) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        application = std::make_unique<QApplication>(argc, argv);
        tevra::ui::useIndicatorStyle();
    }
    QCoreApplication& app = *application;
    QCoreApplication::setOrganizationName(QString::fromLatin1(tevra::kProgramTitle));
    QCoreApplication::setApplicationName(QString::fromLatin1(tevra::kProgramTitle));
    QCoreApplication::setApplicationVersion(tevra::ui::programVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tevra: CDR extraction and monthly CDR tables"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption writeIcon(QStringLiteral("write-icon"),
                                       QStringLiteral("Write the 256-pixel program icon into the PNG file FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption workDir(QStringLiteral("work-dir"),
                                     QStringLiteral("The work folder that stands for the drive root c:\\."),
                                     QStringLiteral("FOLDER"));
    parser.addOptions({writeIcon, workDir});
    parser.process(app);

    if (parser.isSet(workDir)) tevra::setWorkFolder(parser.value(workDir).toStdString());
    if (parser.isSet(writeIcon)) {
        const QString file = parser.value(writeIcon);
        return tevra::ui::programPicture(256).save(file, "PNG") ? 0 : fail(QStringLiteral("Could not write ") + file);
    }

    tevra::ui::MainWindow window;
    window.showMaximized();
    const int code = QApplication::exec();
    // The program ends at once: no window is taken down one by one, and a run still
    // going on another thread is not waited for. The session connection is dropped.
    // Only the cancel requests of a Stop still under way are waited for, a bounded
    // while, so that the statement the user stopped is ended on the server too.
    tevra::waitForCancelRequests(tevra::kCancelRequestsAtExit);
    std::fflush(nullptr);
    std::_Exit(code);
}
