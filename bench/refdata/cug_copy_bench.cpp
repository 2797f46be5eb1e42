// The CUG update over a large CUG server: the time to copy its members into
// cdrhome.cug in multi-row INSERTs of several sizes, next to the time of the same rows
// sent one INSERT per row.
//
// Usage: bench_refdata --server-dir DIR --cug-server-dir DIR [--members N]
// Both DIRs are data folders of servers started with scripts/tevra-server.sh; the
// first gets cdrhome (its cug table is replaced), the second cughome.cugnumbers.

#include "bench_server.h"
#include "refdata/cug_update.h"
#include "session/db.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using Seconds = std::chrono::duration<double>;

// N members of the whole month, of 100 groups, in statements of 5,000 rows.
void fillCugServer(tevra::DbConnection& cug, long members) {
    // Starting from a dropped database lets the benchmark be repeated on the same server: rows
    // left by an earlier run would otherwise add to the count that main compares with members.
    cug.execute("drop database if exists cughome");
    cug.execute("create database cughome");
    cug.execute(
        "create table cughome.cugnumbers(type char(2),id varchar(15),exg varchar(10),member char(10),"
        "cat char(1),added_date date,removed_date date,stat char(3))");
    std::string statement;
    for (long i = 0; i < members; ++i) {
        // An empty statement marks the first row of a batch, which gets the insert head; later
        // rows get a comma. Clearing the text after each execute starts the next batch.
        statement += statement.empty() ? "insert into cughome.cugnumbers values " : ",";
        // For i = 101 the row is ('BG','G1','CTLA','4520000101','O','2008-01-01',NULL,'ACT'). The
        // running number makes each member distinct, and its ten digits just fill char(10).
        statement += "('" + std::string(i % 2 ? "BG" : "CX") + "','G" + std::to_string(i % 100) + "','CTLA','" +
                     std::to_string(4520000000L + i) + "','O','2008-01-01',NULL,'ACT')";
        // With 12,000 members the statements go out at i = 4999, 9999 and 11999; the second
        // condition sends the short last batch. With no members the loop never runs and the table
        // stays empty.
        if ((i + 1) % 5000 == 0 || i + 1 == members) {
            cug.execute(statement);
            statement.clear();
        }
    }
}

class QuietView : public tevra::CugUpdateView {
public:
    void setProgress(int) override {}
    void showMessage(tevra::MessageIcon icon, const std::string&, const std::string& text) override {
        if (icon == tevra::MessageIcon::Critical) std::cerr << text << '\n';
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string serverDir, cugServerDir;
    long members = 100000;
    // Options are read in pairs, and the bound i + 1 < argc keeps argv[i + 1] a real value. A last
    // option without a value is passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--server-dir")
            serverDir = argv[i + 1];
        else if (option == "--cug-server-dir")
            cugServerDir = argv[i + 1];
        else if (option == "--members")
            members = std::stol(argv[i + 1]);
    }
    if (serverDir.empty() || cugServerDir.empty()) {
        std::cerr << "usage: bench_refdata --server-dir DIR --cug-server-dir DIR [--members N]\n";
        return 2;
    }
    try {
        const tevra::bench::ServerFile home(serverDir);
        const tevra::bench::ServerFile cugServer(cugServerDir);
        tevra::DbConnection homeConnection, cugConnection;
        home.connect(homeConnection);
        cugServer.connect(cugConnection);
        fillCugServer(cugConnection, members);
        homeConnection.execute("create database if not exists cdrhome");
        homeConnection.execute(
            "create table if not exists cdrhome.exg(exg char(8) not null default '',"
            "lac char(5),primary key(exg))");
        // The generated members all carry the exchange CTLA, so this is the one row they need
        // here. Replace rather than insert lets a second run meet the existing primary key without
        // an error.
        homeConnection.execute("replace into cdrhome.exg values ('CTLA','452')");

        tevra::CugUpdateRequest request;
        // Host and port travel as one string joined by a colon, unlike ServerFile::connect, which
        // passes them separately.
        request.login = {cugServer.get("host") + ":" + cugServer.get("port"), cugServer.get("user"),
                         cugServer.get("password")};
        request.month = {2009, 1};
        request.keepCopy = false;
        std::printf("%ld members from the CUG server into cdrhome.cug\n", members);
        std::printf("%-22s %10s %14s\n", "rows per INSERT", "seconds", "members/s");
        double single = 0;
        for (std::size_t rows : {std::size_t(1000), std::size_t(100), std::size_t(5000), std::size_t(1)}) {
            request.rowsPerInsert = rows;
            QuietView view;
            // The steady clock is not moved by changes of the system time. The span covers the
            // whole updateCug call, not the INSERT statements alone.
            auto start = std::chrono::steady_clock::now();
            tevra::CugUpdateResult result = tevra::updateCug(homeConnection, request, view);
            double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
            // A time counts only when the run completed and its total equals the members
            // generated; a shorter copy would look faster than it is. Leaving here keeps cughome
            // on the server until the next run drops it.
            if (result.outcome != tevra::RunOutcome::Completed || result.total != members) {
                std::cerr << "the update failed: " << result.outcome.text() << '\n';
                return 1;
            }
            // Only the pass with one row per INSERT is kept, for the closing line after the table.
            if (rows == 1) single = seconds;
            std::printf("%-22zu %10.2f %14.0f\n", rows, seconds, members / seconds);
        }
        std::printf("one INSERT per row takes %.2f s\n", single);
        cugConnection.execute("drop database cughome");
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
