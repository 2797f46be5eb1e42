// tevra-screenshot: pictures of the program's windows without a display, for the
// documentation and for checking the look.
//
//   tevra-screenshot [--work-dir FOLDER] [--font-size POINTS] [--dark] WINDOW FILE [ARGUMENT...]

#include "app/window/about_window.h"
#include "platform/program.h"
#include "platform/work_folder.h"
#include "screenshot/screenshot.h"
#include "ui/colours.h"
#include "ui/indicator_style.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QTextStream>

namespace {

// Returns the exit status 1 so that a caller can report and leave in one `return fail(...)`. The
// temporary stream flushes when it is destroyed at the end of its statement, so the message is out
// before the return.
int fail(const QString& message) {
    QTextStream(stderr) << message << '\n';
    return 1;
}

}  // namespace

// Settings that affect the look are applied before `writeScreenshot` runs. `main` starts no event
// loop itself: the exit status is 0 once the picture is written and 1 after a reported error.
int main(int argc, char** argv) {
    // Pictures need no display: the offscreen platform serves unless one was chosen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin, so `QT_QPA_PLATFORM` has to be set by now; a
    // later change would have no effect.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(tevra::kProgramTitle));
    QApplication::setApplicationName(QString::fromLatin1(tevra::kProgramTitle));
    // `--version` prints the application name and this version, so both are set before the parser
    // runs.
    QApplication::setApplicationVersion(tevra::ui::programVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pictures of Tevra's windows for the documentation"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption workDir(QStringLiteral("work-dir"),
                                     QStringLiteral("The work folder that stands for the drive root c:\\."),
                                     QStringLiteral("FOLDER"));
    const QCommandLineOption fontSize(QStringLiteral("font-size"),
                                      QStringLiteral("The interface font's size in points (default: the desktop's)."),
                                      QStringLiteral("POINTS"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Draw on a dark desktop palette."));
    parser.addOptions({workDir, fontSize, dark});
    parser.addPositionalArgument(
        QStringLiteral("WINDOW"),
        QStringLiteral("The window to draw: %1.").arg(tevra::ui::screenshotNames().join(QStringLiteral(", "))));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The PNG file the picture is written to."));
    parser.addPositionalArgument(QStringLiteral("ARGUMENT"),
                                 QStringLiteral("mdiMorvil: CDR files listed in the window; "
                                                "mdiQ: statements to run; mdiExp: database and table to choose."),
                                 QStringLiteral("[ARGUMENT...]"));
    // Ends the program here for `--help`, `--version` or an unknown option; nothing below runs
    // then.
    parser.process(app);

    if (parser.isSet(workDir)) tevra::setWorkFolder(parser.value(workDir).toStdString());
    if (parser.isSet(fontSize)) {
        bool number = false;
        // `toInt` clears `number` for text that is not a whole number, so "12.5" and "12pt" are
        // refused; 6 and 40 themselves are accepted.
        const int points = parser.value(fontSize).toInt(&number);
        if (!number || points < 6 || points > 40)
            return fail(QStringLiteral("--font-size takes a size in points from 6 to 40, not \"%1\"")
                            .arg(parser.value(fontSize)));
        // Starting from a copy of the current font keeps its family and changes only the size.
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    tevra::ui::useIndicatorStyle();
    if (parser.isSet(dark)) QApplication::setPalette(tevra::ui::darkPalette());
    QStringList arguments = parser.positionalArguments();
    // Guards the two `takeFirst` calls, which must not run on an empty list. With `mdiQ out.png
    // "select 1"` they take the window and the file, leaving one argument.
    if (arguments.size() < 2)
        return fail(QStringLiteral("tevra-screenshot needs the window and the picture file: WINDOW FILE"));
    const QString window = arguments.takeFirst();
    const QString file = arguments.takeFirst();
    // Extra words are refused for other windows instead of being silently ignored.
    if (!arguments.isEmpty() && !tevra::ui::screenshotTakesArguments(window))
        return fail(QStringLiteral("Only mdiMorvil, mdiQ and mdiExp take arguments after the picture file"));
    QString error;
    // `error` is read only after the call has returned false, so `fail` sees the text set during
    // the call.
    return tevra::ui::writeScreenshot(window, file, error, arguments) ? 0 : fail(error);
}
