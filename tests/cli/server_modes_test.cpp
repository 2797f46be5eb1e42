/*
 * Runs a whole month of command line steps against database servers started with different options
 * and requires the same resulting text from them. A run works under its own root folder, collects
 * tables and files in a fixed order and puts failed commands in front, marked FAILED. A server
 * started without options gives the reference text. Differently started servers are compared with
 * it, then one more server whose global SQL mode changes from run to run. A run keeps a reference
 * to the server's parameters, so the server object must outlive it.
 */
#include "session/db.h"
#include "support/cli_runner.h"
#include "support/private_server.h"
#include "support/tls_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, carriage returns included. A file that cannot be opened
// gives an empty text and no exception, so a report that was not written shows up as an empty
// section.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where two month texts part, with some of each around it.
std::string firstDifference(const std::string& left, const std::string& reference) {
    // The search covers the length of the shorter text, because this form of mismatch reads the
    // second range as far as the first one goes. When one text is the beginning of the other, the
    // result is the shorter length.
    std::size_t at =
        std::mismatch(left.begin(), left.begin() + static_cast<long>(std::min(left.size(), reference.size())),
                      reference.begin())
            .first -
        left.begin();
    // A difference at 1000 shows characters 700 to 1299 of both texts, one at 120 shows them from
    // the start. The offset never passes the end of either text, so substr does not throw.
    std::size_t from = at < 300 ? 0 : at - 300;
    return "at " + std::to_string(at) + ":\n" + left.substr(from, 600) + "\n-- instead of --\n" +
           reference.substr(from, 600);
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The carriage return goes first, so a line holding nothing else counts as blank and is
        // dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The whole month as the demo runs it, on a server of its own: setup and repair, the
// sample month extracted and imported, the reference data through their updates, rows
// 1 to 10, the special services reports, a listing, an export, row 11 and the check.
// What the month leaves (the month's table, the dumps, the reports, the listing, the
// export, the check's lines) is returned as one text to compare between servers;
// a step that fails adds its command and message.
class MonthRun {
public:
    // `more` adds to the environment of every command (the TLS options).
    MonthRun(const test::ServerParams& server, fs::path root, const std::map<std::string, std::string>& more = {})
        : server_(server), root_(std::move(root)) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        environment_ = {{"HOME", root_.string()},
                        {"XDG_CONFIG_HOME", (root_ / "config").string()},
                        {"TEVRA_HOME", (root_ / "work").string()},
                        {"TEVRA_PASSWORD", server.password},
                        {"TEVRA_CUG_PASSWORD", server.password}};
        // insert leaves existing keys alone: `more` can add variables but not replace one of the
        // five above.
        environment_.insert(more.begin(), more.end());
    }
    ~MonthRun() { fs::remove_all(root_); }

    std::string run() {
        const fs::path work = root_ / "work";
        tevra({"setup"});
        tevra({"check-tables", "--repair"});
        sample({"cdr", "--out", (root_ / "sample").string(), "--year", "2009", "--month", "1"});
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "sample")) {
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        }
        // Directory iteration has no fixed order. Sorting gives extract the files in the same
        // order in every run.
        std::sort(files.begin(), files.end());
        std::vector<std::string> extract = {"extract", "--work-dir",  work.string(), "--e10b-year",
                                            "2009",    "--cdot-year", "2009"};
        extract.insert(extract.end(), files.begin(), files.end());
        command(TEVRA_CLI, extract);
        const fs::path refdata = root_ / "refdata";
        sample({"refdata", "--out", refdata.string()});
        for (const char* table : {"exg", "levels"}) {
            tevra({"query", std::string("delete from cdrhome.") + table});
            tevra({"import", "--table", std::string("cdrhome.") + table,
                   (refdata / (std::string(table) + ".csv")).string()});
        }
        tevra({"update-filter", "--type", "general", (refdata / "filter_general.txt").string()});
        tevra({"update-filter", "--type", "special", (refdata / "filter_special.txt").string()});
        // Each line of the file is run as one statement, so a statement in it must not span lines.
        for (const std::string& statement : textLines(readText(refdata / "cugnumbers.sql")))
            tevra({"query", statement});
        tevra({"update-cug", "--cug-host", server_.host, "--cug-port", std::to_string(server_.port), "--cug-user",
               server_.user, "--month", "2009-01", "--no-keep"});
        tevra({"import", "--table", "raw.raw", "--columns", "date,time,calling_id,called_id,duration,units",
               (work / "morvil.txt").string()});
        tevra({"query", "insert into cdrhome.service values('CTLA','4521230100'),('CTLB','4521234100')"});
        tevra({"query", "insert into cdrhome.uniqueid values('SVC-0100','CTLA','4521230100')"});
        // One call comes from the number entered above as a service of CTLA, the other goes to
        // 1551. Both must be in raw.raw before make-cdr runs.
        tevra({"query",
               "insert into raw.raw(date,time,calling_id,called_id,duration,units) values"
               "('2009-01-12','10:15:00','4521230100','00441632960001',312,18),"
               "('2009-01-07','09:05:00','4253001234','1551',121,0)"});
        tevra({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "1-10", "--dump", "All Calls"});
        tevra({"special-services", "--month", "JAN", "--year", "2009"});
        tevra({"select-cdr", "--exchange", "CTLA", "--number", "1230100", "--months", "jan09", "--all-calls"});
        tevra({"export", "--table", "cdr.jan09", "-o", (root_ / "jan09.txt").string()});
        // The audit finds what it finds; its verdict is compared, not its exit code.
        std::string audit;
        for (const std::string& line : textLines(tevra({"audit", "--month", "JAN", "--year", "2009"}, {0, 1}))) {
            // What follows "Workbook: " may differ between runs and stays out of the text; the
            // other lines are compared in order.
            if (line.rfind("Workbook: ", 0) != 0) audit += line + "\n";
        }

        std::string left;
        // Without an order the server may return the rows in another sequence, and equal tables
        // would compare as different.
        left += "-- cdr.jan09\n" + tevra({"query", "select * from cdr.jan09 order by date,time,calling_id,called_id"});
        left += "-- cdr.jan09 indexes\n" + tevra({"query",
                                                  "select index_name,column_name,seq_in_index from "
                                                  "information_schema.statistics where table_schema='cdr' "
                                                  "and table_name='jan09' order by 1,3"});
        for (const char* file : {"jan09_service_isd.txt", "jan09_1551.txt", "cdr.txt"})
            left += std::string("-- ") + file + "\n" + readText(work / file);
        left += "-- export\n" + readText(root_ / "jan09.txt");
        left += "-- dump\n" + readText(fs::path(server_.dumpDir) / "jan09.cdr");
        left += "-- audit\n" + audit;

        // Row 11 waits until the sections above are collected. What it does to raw.raw is seen
        // through the row count that follows.
        tevra({"make-cdr", "--month", "JAN", "--year", "2009", "--tasks", "11"});
        left += "-- raw.raw after row 11\n" + tevra({"query", "select count(*) from raw.raw"});
        left += "-- check\n" + tevra({"check-tables"});
        // Failures come first, so the test's messages, cut to the first 4000 characters, show them
        // before the tables.
        return failures_ + left;
    }

    // Adds the server options for commands other than extract and returns what the command
    // printed. An exit code missing from `passing` does not stop the run: it is recorded and the
    // next step goes on.
    std::string tevra(std::vector<std::string> args, const std::vector<int>& passing = {0}) {
        if (args[0] != "extract") args = withServer(std::move(args));
        return command(TEVRA_CLI, args, passing);
    }

private:
    // The options go directly behind the command name, ahead of the command's own arguments: query
    // and a statement become query, --host and the rest, then the statement. `args` must hold at
    // least the command name.
    std::vector<std::string> withServer(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, {"--host", server_.host, "--port", std::to_string(server_.port), "--user",
                                       server_.user, "--dump-dir", server_.dumpDir});
        return args;
    }

    void sample(const std::vector<std::string>& args) { command(TEVRA_SAMPLE, args); }

    std::string command(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<int>& passing = {0}) {
        test::CliResult result = test::runProgram(program, args, environment_);
        if (std::find(passing.begin(), passing.end(), result.exitCode) == passing.end()) {
            failures_ += "FAILED (" + std::to_string(result.exitCode) + "): " + args[0];
            // At most three arguments are named, which keeps a long list of files out of the
            // message. A setup that exits with 1 is recorded as "FAILED (1): setup --host" and the
            // host.
            for (std::size_t i = 1; i < args.size() && i < 3; ++i) failures_ += " " + args[i];
            failures_ += "\n" + result.err + "\n";
        }
        return result.out;
    }

    const test::ServerParams& server_;
    fs::path root_;
    std::map<std::string, std::string> environment_;
    std::string failures_;
};

struct ServerCase {
    const char* name;
    // The test reads the first option of a case to see whether it sets a mode, so the list must
    // not be empty.
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
};

// The month gives the same tables and files, byte for byte, whatever the SQL mode the
// server runs with and however it stores names: every run sets the mode its
// statements are written for on its own session. A server that takes connections
// over TLS alone, its certificate checked against the CA, serves it the same way, as
// the database and as the CUG server.
TEST(ServerModes, TheWholeMonthIsTheSameOnEveryServer) {
    const fs::path base = fs::temp_directory_path() / ("tevra-server-modes-" + std::to_string(::getpid()));
    std::string reference;
    {
        test::PrivateServer server((base / "default").string());
        ASSERT_TRUE(server.running());
        reference = MonthRun(server.params(), base / "default-run").run();
    }
    // Checked before the comparisons, because two servers failing in the same way would give equal
    // texts. The next check rules out a reference of bare headings.
    ASSERT_EQ(reference.find("FAILED"), std::string::npos) << reference.substr(0, 4000);
    ASSERT_NE(reference.find("CTLA"), std::string::npos) << reference.substr(0, 2000);

    const test::TestCertificates certificates = test::makeTestCertificates((base / "certificates").string());
    const ServerCase cases[] = {
        {"a current server's strict default",
         {"--sql-mode=ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,"
          "NO_ENGINE_SUBSTITUTION"},
         {}},
        {"double quotes as names", {"--sql-mode=ANSI_QUOTES"}, {}},
        {"names stored in lower case", {"--lower-case-table-names=1"}, {}},
        {"TLS required by the server, its identity checked",
         test::tlsServerOptions(certificates, test::ServerName::Loopback, true),
         {{"TEVRA_SSL_MODE", "verify-identity"},
          {"TEVRA_SSL_CA", certificates.ca},
          {"TEVRA_CUG_SSL_MODE", "verify-identity"},
          {"TEVRA_CUG_SSL_CA", certificates.ca}}},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateServer server((base / "server").string(), c.options);
        ASSERT_TRUE(server.running());
        MonthRun month(server.params(), base / "run", c.environment);
        std::string left = month.run();
        EXPECT_EQ(left.find("FAILED"), std::string::npos) << left.substr(0, 4000);
        EXPECT_TRUE(left == reference) << "the month differs from the one of a server with the default mode";
        // The query command runs the user's statement in the server's own mode.
        std::string mode = c.options[0].rfind("--sql-mode=", 0) == 0 ? c.options[0].substr(11) : std::string();
        // The prefix --sql-mode= is 11 characters long, so --sql-mode=ANSI_QUOTES leaves
        // ANSI_QUOTES. A case whose first option is another one leaves the mode empty and skips
        // this check.
        if (!mode.empty()) {
            EXPECT_EQ(month.tevra({"query", "select @@session.sql_mode"}), "@@session.sql_mode\n" + mode + "\n");
        }
        if (!c.environment.empty()) {
            // Names of TLS 1.3 cipher suites start with TLS_, here behind the tab between name and
            // value. On an unencrypted connection the value is empty and nothing is found.
            EXPECT_NE(month.tevra({"query", "show session status like 'Ssl_cipher'"}).find("\tTLS_"),
                      std::string::npos);
        }
    }

    // The modes that change what a statement reads or writes, each in turn on one
    // server as its global mode, which every new session takes.
    const char* modes[] = {"PAD_CHAR_TO_FULL_LENGTH", "ONLY_FULL_GROUP_BY",   "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES",
                           "PIPES_AS_CONCAT",         "EMPTY_STRING_IS_NULL", "ORACLE"};
    test::PrivateServer server((base / "server").string());
    ASSERT_TRUE(server.running());
    // A session takes the global mode when it starts. This connection is opened before the first
    // change, so the changes below do not alter its own mode.
    std::unique_ptr<DbConnection> admin = server.connect();
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        // One server serves all the modes here, so the databases of the mode before must go, or
        // the next month would start from their rows.
        for (const char* database : {"cdrhome", "raw", "cdr", "cughome"})
            admin->execute(std::string("drop database if exists ") + database);
        for (const auto& entry : fs::directory_iterator(server.params().dumpDir)) fs::remove_all(entry.path());
        admin->execute(std::string("set global sql_mode='") + mode + "'");
        MonthRun month(server.params(), base / "run");
        std::string left = month.run();
        EXPECT_EQ(left.find("FAILED"), std::string::npos) << left.substr(0, 4000);
        EXPECT_TRUE(left == reference) << "the month differs from the one of a server with the default mode "
                                       << firstDifference(left, reference);
        // The value is read back from the server because a mode can stand for several: ORACLE is
        // stored as a list of modes, so comparing with the name alone would fail.
        DbRecordset global;
        global.open("select @@global.sql_mode", admin.get());
        EXPECT_EQ(month.tevra({"query", "select @@session.sql_mode"}),
                  "@@session.sql_mode\n" + global.field(0).text() + "\n");
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace tevra
