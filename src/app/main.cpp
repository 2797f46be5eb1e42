// tevra-gui: the desktop program. Without options it opens the main window; the
// options make pictures of its windows without a display.

#include "app/window/about_window.h"
#include "app/window/main_window.h"
#include "app/window/screenshot.h"
#include "platform/program.h"
#include "platform/work_folder.h"
#include "ui/icons.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Pictures need no display: the offscreen platform serves unless one was chosen.
void useOffscreenForPictures(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool picture = std::strcmp(argv[i], "--screenshot") == 0 || std::strcmp(argv[i], "--write-icon") == 0;
        if (picture && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

int fail(const QString& message) {
    QTextStream(stderr) << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenForPictures(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(tevra::kProgramTitle));
    QApplication::setApplicationName(QString::fromLatin1(tevra::kProgramTitle));
    QApplication::setApplicationVersion(tevra::ui::programVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tevra: CDR extraction and monthly CDR tables"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Write a picture of WINDOW (%1) into the PNG file FILE.")
                                            .arg(tevra::ui::screenshotNames().join(QStringLiteral(", "))),
                                        QStringLiteral("WINDOW"));
    const QCommandLineOption writeIcon(QStringLiteral("write-icon"),
                                       QStringLiteral("Write the 256-pixel program icon into the PNG file FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption workDir(QStringLiteral("work-dir"),
                                     QStringLiteral("The work folder that stands for the drive root c:\\."),
                                     QStringLiteral("FOLDER"));
    parser.addOptions({screenshot, writeIcon, workDir});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The picture file of --screenshot."),
                                 QStringLiteral("[FILE]"));
    parser.addPositionalArgument(QStringLiteral("CDR"),
                                 QStringLiteral("With --screenshot mdiMorvil: CDR files listed in the window; "
                                                "mdiQ: statements to run; mdiExp: database and table to choose."),
                                 QStringLiteral("[CDR...]"));
    parser.process(app);

    if (parser.isSet(workDir))
        tevra::setWorkFolder(parser.value(workDir).toStdString());
    if (parser.isSet(writeIcon)) {
        const QString file = parser.value(writeIcon);
        return tevra::ui::programPicture(256).save(file, "PNG") ? 0 : fail(QStringLiteral("Could not write ") + file);
    }
    if (parser.isSet(screenshot)) {
        QStringList arguments = parser.positionalArguments();
        if (arguments.isEmpty())
            return fail(QStringLiteral("--screenshot WINDOW needs the picture file: --screenshot WINDOW FILE"));
        const QString file = arguments.takeFirst();
        if (!arguments.isEmpty() && !tevra::ui::screenshotTakesArguments(parser.value(screenshot)))
            return fail(
                QStringLiteral("Only --screenshot mdiMorvil, mdiQ and mdiExp take arguments after the picture file"));
        QString error;
        const bool written = tevra::ui::writeScreenshot(parser.value(screenshot), file, error, arguments);
        return written ? 0 : fail(error);
    }

    tevra::ui::MainWindow window;
    window.showMaximized();
    const int code = QApplication::exec();
    // The program ends at once: no window is taken down one by one, and a run still
    // going on another thread is not waited for. The session connection is dropped.
    std::fflush(nullptr);
    std::_Exit(code);
}
