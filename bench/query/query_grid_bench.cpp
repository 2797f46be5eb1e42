// The query window with a million rows: the time to fill its grid, to scroll the grid
// to its last row and to copy it into a workbook, and the program's peak resident
// memory, next to the time and peak memory of the `mariadb` client writing the same
// result into a file (mariadb -B -e).
//
// Usage: bench_query --server-dir DIR [--rows N] [--work-dir DIR]
// DIR is the data folder of a server started with scripts/tevra-server.sh; the bench
// makes the database tevra_bench there and drops it at the end.

#include "bench_server.h"
#include "dbtools/window/query_window.h"
#include "platform/work_folder.h"
#include "session/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string serverDir;
    long rows = 1000000;
    std::string workDir = (fs::temp_directory_path() / "tevra-query-bench").string();
};

// The value of "Vm...:" in /proc/self/status, in MB.
double memoryFigure(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    }
    return 0;
}

class SilentSession : public tevra::SessionView {
public:
    void showMessage(tevra::MessageIcon, const std::string&, const std::string& text) override {
        std::cerr << "message: " << text << '\n';
    }
};

// Runs the mariadb client on the statement with its output into `file`; the time in
// seconds and the client's peak resident memory in MB.
std::pair<double, double> runClient(const tevra::SignIn& server, const std::string& statement, const fs::path& file) {
    QElapsedTimer clock;
    clock.start();
    pid_t child = fork();
    if (child == 0) {
        int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        setenv("MYSQL_PWD", server.password.text().c_str(), 1);
        const std::string port = std::to_string(server.port);
        execlp("mariadb", "mariadb", "--protocol=TCP", "-h", server.host.c_str(), "-P", port.c_str(), "-u",
               server.user.c_str(), "-B", "-e", statement.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the mariadb client failed");
    return {clock.elapsed() / 1000.0, usage.ru_maxrss / 1024.0};
}

// Waits for the window's run to end.
void waitForRun(tevra::ui::mdiQ& window) {
    QEventLoop loop;
    QObject::connect(&window, &tevra::ui::mdiQ::runFinished, &loop, &QEventLoop::quit);
    if (window.running()) loop.exec();
}

Options readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--server-dir")
            options.serverDir = argv[i + 1];
        else if (name == "--rows")
            options.rows = std::atol(argv[i + 1]);
        else if (name == "--work-dir")
            options.workDir = argv[i + 1];
    }
    if (options.serverDir.empty() || options.rows <= 0) {
        std::cerr << "usage: bench_query --server-dir DIR [--rows N] [--work-dir DIR]\n";
        std::exit(2);
    }
    return options;
}

// Six columns as the monthly tables have them: date, time, calling and called number,
// duration, units.
// The workbook the copy wrote: the newest of the work folder (earlier runs leave theirs).
fs::path newestWorkbook(const std::string& folder) {
    fs::path newest;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".xlsx" &&
            (newest.empty() || entry.last_write_time() > fs::last_write_time(newest)))
            newest = entry.path();
    if (newest.empty()) throw std::runtime_error("no workbook written in " + folder);
    return newest;
}

std::string createTable(long rows) {
    return "create table tevra_bench.t engine=MyISAM as select date_add('2009-01-01', interval seq mod 31 day) "
           "as date, sec_to_time(seq mod 86400) as time, concat('452', lpad(seq mod 10000000, 7, '0')) as "
           "calling_id, concat('0', lpad(seq * 7919 mod 1000000000, 9, '0')) as called_id, seq mod 3600 as "
           "duration, seq mod 40 as units from tevra_bench.seq_1_to_" +
           std::to_string(rows);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = readOptions(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TEVRA_NO_DESKTOP_OPEN", "1");
    QApplication app(argc, argv);
    try {
        const tevra::SignIn server = tevra::bench::ServerFile(options.serverDir).signIn();
        fs::create_directories(options.workDir);
        tevra::setWorkFolder(options.workDir);
        auto setup = tevra::openConnection(server);
        setup->execute("drop database if exists tevra_bench");
        setup->execute("create database tevra_bench");
        setup->execute(createTable(options.rows));
        const std::string statement = "select * from tevra_bench.t";

        const auto [clientSeconds, clientMemory] =
            runClient(server, statement, fs::path(options.workDir) / "client.txt");

        SilentSession view;
        tevra::session().connect(server.host, server.user, server.password.text(), view, server.port);
        tevra::HistoryStore history(fs::path(options.workDir) / "tevraq.lst");
        const double startMemory = memoryFigure("VmRSS:");
        auto* window = new tevra::ui::mdiQ(history);
        window->resize(1280, 800);
        window->show();
        auto* line = window->findChild<QLineEdit*>("txtQ");
        auto* grid = window->findChild<QTableView*>("lvQR");

        QElapsedTimer clock;
        clock.start();
        line->setText(QString::fromStdString(statement));
        QTest::keyClick(line, Qt::Key_Return);
        waitForRun(*window);
        QApplication::processEvents();
        const double fillSeconds = clock.restart() / 1000.0;
        const double filledMemory = memoryFigure("VmRSS:");

        grid->scrollToBottom();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        grid->repaint();
        QApplication::processEvents();
        const double scrollSeconds = clock.restart() / 1000.0;

        window->CopyToSpreadsheet();
        waitForRun(*window);
        const double copySeconds = clock.restart() / 1000.0;
        const long long shownRows = grid->model()->rowCount();
        const auto workbookBytes = fs::file_size(newestWorkbook(options.workDir));
        const double peakMemory = memoryFigure("VmHWM:");

        std::printf("rows                     %lld (6 columns)\n", shownRows);
        std::printf("tevra fill grid          %8.2f s\n", fillSeconds);
        std::printf("tevra scroll to end      %8.2f s\n", scrollSeconds);
        std::printf("tevra copy to workbook   %8.2f s  (%.1f MB)\n", copySeconds, workbookBytes / 1e6);
        std::printf("tevra resident           %8.1f MB before, %.1f MB with the grid, %.1f MB peak\n", startMemory,
                    filledMemory, peakMemory);
        std::printf("mariadb -B -e to a file  %8.2f s, %.1f MB peak  (%.1f MB of text)\n", clientSeconds, clientMemory,
                    fs::file_size(fs::path(options.workDir) / "client.txt") / 1e6);
        delete window;
        setup->execute("drop database tevra_bench");
    } catch (const std::exception& error) {
        std::cerr << "bench_query: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
