// "Export Data" over a month of raw.raw: the time and peak memory of the export in
// fixed width and in CSV, next to the `mariadb` command-line client writing the same
// columns with -B, and with -B --quick, into a file, in one run against one server.
//
// Usage: bench_dbtools --server-dir DIR [--records N] [--work-dir DIR]
// DIR is the data folder of a server started with scripts/tevra-server.sh; its
// database raw is dropped and rebuilt.

#include "bench_server.h"
#include "dbtools/data_export.h"
#include "schema/system_tables.h"
#include "session/db.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The select in runClient spells out the same seven columns in the same order. Change both
// together, or the exports and the client no longer write the same data.
const std::vector<std::string> kColumns{"date", "time", "calling_id", "called_id", "duration", "units", "exg"};

using Figures = tevra::bench::ChildFigures;
using tevra::bench::measureChild;

class Bench {
public:
    Bench(tevra::bench::ServerFile server, std::string workDir)
        : server_(std::move(server)), workDir_(std::move(workDir)) {}

    // The table must be filled first, as all four measured steps read raw.raw. Each step runs in a
    // child process of its own, because a process's peak memory never falls and one export's peak
    // would otherwise hide the next one's. It also lets runClient replace its process with the
    // client while this one goes on to print.
    void run(long long records) {
        fs::create_directories(workDir_);
        fillRaw(records);
        Figures fixed = measureChild([&] { return exportRaw(tevra::ExportFormat::FixedWidth, "fixed.txt"); });
        Figures csv = measureChild([&] { return exportRaw(tevra::ExportFormat::Csv, "csv.txt"); });
        Figures client = measureChild([&] { return runClient("client.txt", false); });
        Figures quick = measureChild([&] { return runClient("quick.txt", true); });
        std::printf("\n%-20s %10s %10s %10s\n", "export of raw.raw", "seconds", "peak MB", "file MB");
        print("tevra fixed width", fixed, "fixed.txt");
        print("tevra CSV", csv, "csv.txt");
        print("mariadb -B", client, "client.txt");
        print("mariadb -B --quick", quick, "quick.txt");
        // The outputs can go only now, since print reads their sizes from the disk.
        for (const char* file : {"fixed.txt", "csv.txt", "client.txt", "quick.txt"})
            fs::remove(fs::path(workDir_) / file);
    }

private:
    // Every caller gets a connection of its own, so an export in a child process does not share a
    // socket with its parent.
    std::unique_ptr<tevra::DbConnection> connect() const {
        auto connection = std::make_unique<tevra::DbConnection>();
        server_.connect(*connection);
        return connection;
    }

    // A month of calls made by the server itself: 31 days, 40 exchanges.
    void fillRaw(long long records) {
        std::cout << "filling raw.raw with " << records << " records ..." << std::flush;
        auto connection = connect();
        connection->execute("drop database if exists raw");
        connection->execute(tevra::schema::kCreateRaw);
        connection->execute(tevra::schema::kCreateRawTable);
        // Row 101 becomes 2009-01-09, 00:11:47, 4520000101, 0799819, 101, 1, E21. Every tenth row,
        // such as 100, has a null exg, so the exports meet nulls too. The seq_1_to_N table belongs
        // to MariaDB's sequence engine and is addressed through raw, so that database must exist
        // before this statement.
        connection->execute(
            "insert into raw.raw select '2009-01-01' + interval (seq % 31) day, sec_to_time(seq * 7 % 86400), "
            "concat('452', lpad(seq % 10000000, 7, '0')), concat('0', seq * 7919 % 1000000000), seq % 3600, seq % 50, "
            "if(seq % 10 = 0, null, concat('E', seq % 40)) from raw.seq_1_to_" +
            std::to_string(records));
        std::cout << " done\n";
    }

    int exportRaw(tevra::ExportFormat format, const char* file) const {
        // An exception cannot cross from the child to the parent process, so a failure is turned
        // into status 1, which print marks as failed.
        try {
            auto connection = connect();
            tevra::bench::SilentExportView view;
            tevra::DataExport request{(fs::path(workDir_) / file).string(), "raw", "raw", kColumns, format};
            tevra::ExportResult outcome = tevra::exportData(*connection, request, view);
            std::fprintf(stderr, "%s: %s\n", file, tevra::exportedMessage(outcome.records).c_str());
            return 0;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s: %s\n", file, failure.what());
            return 1;
        }
    }

    // --quick: the client writes each row as it comes, as the export does, instead of
    // buffering the whole result first.
    int runClient(const char* file, bool quick) const {
        std::string options = workDir_ + "/client.cnf";
        server_.writeClientOptions(options);
        // The descriptor put in place of stdout survives the exec, so the client's rows land in
        // the file. Truncating keeps an earlier, longer output from counting in the size.
        int out = ::open((fs::path(workDir_) / file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        // The client accepts this option only as its first argument, so it stands before -B in
        // both calls.
        std::string extra = "--defaults-extra-file=" + options;
        std::string statement = "select `date`,`time`,`calling_id`,`called_id`,`duration`,`units`,`exg` from raw.raw";
        if (quick) {
            ::execlp("mariadb", "mariadb", extra.c_str(), "-B", "--quick", "-e", statement.c_str(),
                     static_cast<char*>(nullptr));
        }
        ::execlp("mariadb", "mariadb", extra.c_str(), "-B", "-e", statement.c_str(), static_cast<char*>(nullptr));
        // A successful exec never returns, so this is reached only when the client could not be
        // started; 127 is the shell's status for a command not found.
        return 127;
    }

    void print(const char* what, const Figures& figures, const char* file) const {
        // The error_code overload does not throw when a file is missing, so the row of a failed
        // run is still printed.
        std::error_code ignored;
        double megabytes = static_cast<double>(fs::file_size(fs::path(workDir_) / file, ignored)) / 1e6;
        // Memory is divided by 1024 and file size by a million: 10240 KB of memory shows as 10.0,
        // a file of 10240000 bytes as 10.2.
        std::printf("%-20s %10.3f %10.1f %10.1f%s\n", what, figures.seconds, figures.peakKilobytes / 1024.0, megabytes,
                    figures.status == 0 ? "" : "  (failed)");
    }

    tevra::bench::ServerFile server_;
    std::string workDir_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string serverDir, workDir = (fs::temp_directory_path() / "tevra-export-bench").string();
    long long records = 2000000;
    // Options are read in pairs. A last option without a value is ignored, so a trailing --records
    // leaves 2000000, and an unknown option is skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--server-dir")
            serverDir = argv[i + 1];
        else if (option == "--records")
            records = std::stoll(argv[i + 1]);
        else if (option == "--work-dir")
            workDir = argv[i + 1];
    }
    if (serverDir.empty()) {
        std::cerr << "usage: bench_dbtools --server-dir DIR [--records N] [--work-dir DIR]\n";
        return 2;
    }
    try {
        Bench(tevra::bench::ServerFile(serverDir), workDir).run(records);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
    // Both client runs read this options file, so it is removed after run has returned; the work
    // folder itself stays.
    fs::remove(fs::path(workDir) / "client.cnf");
    return 0;
}
