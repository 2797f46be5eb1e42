// `tevra query` against the batch client: the same statement over a table of six
// columns as the monthly tables have them, written into a file by `tevra query` and by
// `mariadb -B --quick`, each in a process of its own, alternately, several times. It
// prints the median time and the peak resident memory of each and checks that the two
// files hold the same bytes.
//
// Usage: bench_querycli --server-dir DIR [--rows N] [--runs N] [--work-dir DIR]
// DIR is the data folder of a server started with scripts/tevra-server.sh; it makes the
// database tevra_bench there and drops it at the end.

#include "bench_server.h"
#include "session/db.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Figures = tevra::bench::ChildFigures;

// Runs the program with stdout into `output` and returns its time and peak memory.
Figures runInto(const std::vector<std::string>& args, const fs::path& output) {
    return tevra::bench::measureChild([&] {
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        return 127;
    });
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string serverDir, workDir = (fs::temp_directory_path() / "tevra-query-cli-bench").string();
    long rows = 1000000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--server-dir") serverDir = argv[i + 1];
        if (option == "--rows") rows = std::stol(argv[i + 1]);
        if (option == "--runs") runs = std::stoi(argv[i + 1]);
        if (option == "--work-dir") workDir = argv[i + 1];
    }
    if (serverDir.empty()) {
        std::cerr << "usage: bench_querycli --server-dir DIR [--rows N] [--runs N] [--work-dir DIR]\n";
        return 2;
    }
    try {
        const tevra::bench::ServerFile server(serverDir);
        fs::create_directories(workDir);
        tevra::DbConnection setup;
        server.connect(setup);
        setup.execute("drop database if exists tevra_bench");
        setup.execute("create database tevra_bench");
        setup.execute(
            "create table tevra_bench.t engine=MyISAM as select date_add('2009-01-01', interval seq mod 31 day) "
            "as date, sec_to_time(seq mod 86400) as time, concat('452', lpad(seq mod 10000000, 7, '0')) as "
            "calling_id, concat('0', lpad(seq * 7919 mod 1000000000, 9, '0')) as called_id, seq mod 3600 as "
            "duration, seq mod 40 as units from tevra_bench.seq_1_to_" +
            std::to_string(rows));
        const std::string statement = "select * from tevra_bench.t";

        const fs::path options = fs::path(workDir) / "client.cnf";
        server.writeClientOptions(options.string());
        ::setenv("TEVRA_PASSWORD", server.get("password").c_str(), 1);
        ::setenv("HOME", workDir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (fs::path(workDir) / "config").c_str(), 1);
        const std::vector<std::string> tevra = {
            TEVRA_CLI,          "query",      "--host", server.get("host"), "--port", server.get("port"), "--user",
            server.get("user"), "--work-dir", workDir,  statement};
        const std::vector<std::string> client = {
            "mariadb", "--defaults-extra-file=" + options.string(), "-B", "--quick", "-e", statement};
        const fs::path ours = fs::path(workDir) / "tevra.txt", theirs = fs::path(workDir) / "client.txt";

        std::vector<double> ourTimes, clientTimes;
        long ourPeak = 0, clientPeak = 0;
        for (int run = 0; run < runs; ++run) {
            Figures a = runInto(tevra, ours);
            Figures b = runInto(client, theirs);
            if (a.status != 0 || b.status != 0) throw std::runtime_error("a run failed");
            ourTimes.push_back(a.seconds);
            clientTimes.push_back(b.seconds);
            ourPeak = std::max(ourPeak, a.peakKilobytes);
            clientPeak = std::max(clientPeak, b.peakKilobytes);
        }
        const bool same = readText(ours) == readText(theirs);
        const double ourMedian = median(ourTimes), clientMedian = median(clientTimes);
        std::printf("%ld rows x 6 columns, %d runs each, median\n", rows, runs);
        std::printf("%-24s %10s %10s %10s\n", "", "seconds", "peak MB", "file MB");
        std::printf("%-24s %10.3f %10.1f %10.1f\n", "tevra query", ourMedian, ourPeak / 1024.0,
                    static_cast<double>(fs::file_size(ours)) / 1e6);
        std::printf("%-24s %10.3f %10.1f %10.1f\n", "mariadb -B --quick", clientMedian, clientPeak / 1024.0,
                    static_cast<double>(fs::file_size(theirs)) / 1e6);
        std::printf("ratio x%.2f, output %s\n", ourMedian / clientMedian, same ? "identical" : "DIFFERENT");
        setup.execute("drop database tevra_bench");
        fs::remove_all(workDir);
        return same ? 0 : 1;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
