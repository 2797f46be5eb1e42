// The CDR Table Maker over a generated month: the time of every step of our run,
// next to the time of the plain statements of that step sent with the `mariadb`
// command-line client, in one run against one server; then a comparison of what the
// two left: the month's table, raw.raw, the dump and the CUG report workbook.
//
// Usage: bench_cdrtables --server-dir DIR [--records N] [--work-dir DIR] [--plain-layout ascii]
// DIR is the data folder of a server started with scripts/tevra-server.sh; its
// system databases are dropped and rebuilt.

#include "bench_server.h"
#include "month_generator.h"
#include "plain_statements.h"

#include "cdrtables/cdr_table_pipeline.h"
#include "cdrtables/cug_report.h"
#include "dbtools/import_text.h"
#include "schema/system_tables.h"
#include "session/db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;
using WallClock = std::chrono::system_clock;

// What stepOf gives for a statement that finishes the step before it.
constexpr const char* kPreviousStep = "^";

// The step of the CDR Table Maker that a statement of our run belongs to, `previous`
// being the step of the last statement named; the existence count of the month's
// table opens the launch before the marking, the CUG report after it, and belongs to
// the raw clean-up after the dumps. Statements that only prepare (settings, the raw.raw
// lock, the in-memory copies, the check of the tables' engines) give "": they are
// timed with the step that follows them. Those that finish a rewrite of raw.raw (the
// counts, the put-back of the copy, the unlock) belong to the step that filled the copy.
std::string stepOf(const std::string& statement, bool markingSeen, const std::string& previous) {
    if (statement.rfind("select count(*) from cdr.", 0) == 0) {
        if (previous == "dumps" || previous == "raw copy") return "raw copy";
        return markingSeen ? "CUG report" : "launch";
    }
    const std::pair<const char*, const char*> markers[] = {
        {"from raw.rawexg", kPreviousStep},
        {"from raw.rawnew", kPreviousStep},
        {"truncate table raw.raw", kPreviousStep},
        {"unlock tables", kPreviousStep},
        {"drop table raw.rawexg", kPreviousStep},
        {"drop table raw.rawnew", kPreviousStep},
        {"LOAD DATA", "import"},
        {"raw_import", "import"},
        {"raw_replaced", "import"},
        {"coalesce(engine,table_type)", ""},
        {"if exists raw.rawold", ""},
        {"left(a.calling_id,8)", "level 1"},
        {"left(a.calling_id,7)", "level 2"},
        {"left(a.calling_id,6)", "level 3"},
        {"b.cyc from raw.raw", "launch"},
        {"b.dn=a.calling_id", "special filter"},
        {"cdrhome.filter0", "special filter"},
        {"a.cyc=b.cyc", "filter marking"},
        {"rawexg", ""},
        {"probe_", ""},
        {"_staging", "launch"},
        {"create table cdr.", "launch"},
        {"alter table cdr.", "launch"},
        {"insert into cdr.", "launch"},
        {"create index cdr ", "index"},
        {"cug_bg_f b", "business group marking"},
        {"cug_bg_p b", "business group marking"},
        {"cug_cx_f b", "centrex marking"},
        {"cug_cx_p b", "centrex marking"},
        {"cug ='", "CUG report"},
        {"cug is not null", "CUG preparation"},
        {"set cug=null", "CUG preparation"},
        {"use cdrhome", "CUG preparation"},
        {"cug", "CUG preparation"},
        {"cyc is not null", "filter marking"},
        {"set cyc=null", "filter marking"},
        {"into outfile", "dumps"},
        {"dump_files", "dumps"},
        {"select count(*) from raw.raw where exg is not null", "raw copy"},
        {"rename table", "raw swap"},
        {"raw.rawnew ", "raw copy"},
        {"raw.rawold", "raw swap"},
    };
    for (const auto& [marker, step] : markers) {
        if (statement.find(marker) != std::string::npos) return step == std::string(kPreviousStep) ? previous : step;
    }
    return "";
}

struct Step {
    std::string name;
    int statements = 0;  // our run's statements
    double ours = 0;     // seconds from the step's first statement to the next step's
    double client = 0;   // seconds of one mariadb process sending the plain statements
};

// The files of the dump folder and the work folder that a run leaves.
const char* const kDumpFile = "jan09.cdr";

class Bench {
public:
    Bench(tevra::bench::ServerFile server, std::string workDir, bool plainLayout)
        : server_(std::move(server)), workDir_(std::move(workDir)), plainLayout_(plainLayout) {}

    int run(long long records) {
        fs::create_directories(workDir_);
        std::cout << "generating " << records << " raw records ..." << std::flush;
        month_ = tevra::bench::generateMonth(workDir_, records);
        std::cout << " " << fs::file_size(month_.rawFile) / 1000000 << " MB" << std::endl;
        server_.connect(connection_);
        for (const auto& plain : tevra::bench::plainSteps(month_.rawFile, dumpDir())) steps_.push_back({plain.name});
        runOurs();
        keepOurResults();
        runClient();
        writeClientWorkbook();
        report();
        bool identical = compare();
        cleanUp();
        return identical ? 0 : 1;
    }

private:
    std::string dumpDir() const { return server_.get("dump_dir"); }
    fs::path dumpPath(const std::string& name) const { return fs::path(dumpDir()) / name; }
    fs::path workbook() const { return fs::path(workDir_) / tevra::kCugReportFile; }

    // The plain statements run on the tables as they found them (plainLayout: digit
    // columns in utf8mb4), unless --plain-layout ascii asks for ours.
    void freshDatabases(bool plainLayout) {
        for (const char* name : {"cdrhome", "raw", "cdr"})
            connection_.execute(std::string("drop database if exists ") + name);
        for (auto statement :
             {tevra::schema::kCreateCdrhome, tevra::schema::kCreateCdr, tevra::schema::kCreateRaw,
              tevra::schema::kCreateRawTable, tevra::schema::kRawMaxRows, tevra::schema::kCreateExg,
              tevra::schema::kCreateLevelsSetup, tevra::schema::kCreateFilter, tevra::schema::kCreateFilter0}) {
            connection_.execute(plainLayout ? tevra::bench::inPlainLayout(statement) : std::string(statement));
        }
        const std::string cug =
            "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),"
            "cat char(1),len int(1),added_date date,removed_date date,frp char(1)) default charset=ascii";
        connection_.execute(plainLayout ? tevra::bench::inPlainLayout(cug) : cug);
        for (const std::string& insert : month_.referenceInserts) connection_.execute(insert);
        for (const char* file : {"jan09.cdr", "jan09_mon.cdr", "jan09_bi.cdr"}) fs::remove(dumpPath(file));
        fs::remove(workbook());
    }

    tevra::CdrTableOptions options() const {
        tevra::CdrTableOptions options;
        options.period = tevra::choosePeriod("JAN", "2009");
        options.tasks.setAllTicked(true);
        options.dump = tevra::DumpChoice::AllCalls;
        options.areaCodes = "452,451";
        options.workDir = workDir_;
        options.dumpDir = dumpDir();
        options.openWorkbook = false;
        return options;
    }

    Step& step(const std::string& name) {
        for (Step& known : steps_) {
            if (known.name == name) return known;
        }
        steps_.push_back({name});
        return steps_.back();
    }

    // Our run, with the server's general log recording what it was sent and when.
    void runOurs() {
        freshDatabases(false);
        tevra::DbRecordset id;
        id.open("select connection_id()", &connection_);
        std::string thread = id.field(0).text();
        id.close();
        connection_.execute("truncate table mysql.general_log");
        connection_.execute("set global log_output='TABLE', general_log=1");
        tevra::TextImport import{
            month_.rawFile, "raw", "raw", {"date", "time", "calling_id", "called_id", "duration", "units"}};
        long long imported = tevra::importTextFile(connection_, import).records;
        tevra::bench::SilentRunnerView view;
        tevra::CdrTablePipeline pipeline(connection_, view, options());
        tevra::RunOutcome outcome = pipeline.run();
        auto end = WallClock::now();
        connection_.execute("set global general_log=0");
        std::cout << imported << " records imported; our run "
                  << (outcome == tevra::RunOutcome::Completed ? "completed" : "failed") << std::endl;
        collectSteps(thread, end);
    }

    void collectSteps(const std::string& thread, WallClock::time_point end) {
        tevra::DbRecordset log;
        log.open("select unix_timestamp(event_time),argument from mysql.general_log where thread_id=" + thread +
                     " and command_type='Query' and argument not like 'set global%' order by event_time",
                 &connection_);
        std::vector<std::pair<double, std::string>> sent;
        for (; !log.eof(); log.moveNext()) sent.emplace_back(std::stod(log.field(0).text()), log.field(1).text());
        log.close();
        double endTime = std::chrono::duration<double>(end.time_since_epoch()).count();
        std::vector<std::string> names(sent.size());
        bool reportReached = false;
        std::string previous;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            bool markingSeen = previous.find("marking") != std::string::npos || previous == "CUG preparation";
            reportReached = reportReached || markingSeen;
            names[i] = stepOf(sent[i].second, reportReached, previous);
            if (!names[i].empty()) previous = names[i];
        }
        // A preparing statement belongs to the next step, the finishing ones at the end to the last.
        std::string next = previous;
        for (std::size_t i = sent.size(); i-- > 0;) {
            if (names[i].empty())
                names[i] = next;
            else
                next = names[i];
        }
        for (std::size_t i = 0; i < sent.size(); ++i) {
            Step& owner = step(names[i]);
            ++owner.statements;
            owner.ours += (i + 1 < sent.size() ? sent[i + 1].first : endTime) - sent[i].first;
        }
    }

    // What our run left is put aside under other names for the comparison.
    void keepOurResults() {
        connection_.execute("drop database if exists benchcmp");
        connection_.execute("create database benchcmp");
        connection_.execute("rename table cdr.jan09 to benchcmp.jan09, raw.raw to benchcmp.raw");
        fs::rename(dumpPath(kDumpFile), dumpPath(std::string("ours-") + kDumpFile));
        fs::rename(workbook(), fs::path(workDir_) / "ours.xlsx");
    }

    // The plain statements, step by step, each step through one mariadb process.
    void runClient() {
        freshDatabases(plainLayout_);
        std::string options = workDir_ + "/client.cnf";
        server_.writeClientOptions(options);
        for (const auto& plain : tevra::bench::plainSteps(month_.rawFile, dumpDir())) {
            std::string script = workDir_ + "/step.sql";
            {
                std::ofstream sql(script);
                for (const std::string& statement : plain.statements) sql << statement << ";\n";
            }
            std::string command = "mariadb --defaults-extra-file='" + options +
                                  "' --local-infile=1 --batch --force < '" + script + "' > /dev/null 2>&1";
            auto start = std::chrono::steady_clock::now();
            int status = std::system(command.c_str());
            step(plain.name).client = Seconds(std::chrono::steady_clock::now() - start).count();
            // Failures are expected where the pipeline ignores them (the existence count).
            (void)status;
            if (plain.name == "import") measureFloor();
        }
        fs::remove(options);
    }

    // The floor: one sequential read and write of the imported month on this server,
    // raw.raw copied into a plain MyISAM table without keys (untimed in the steps).
    void measureFloor() {
        connection_.execute("drop table if exists raw.floor_copy");
        auto start = std::chrono::steady_clock::now();
        connection_.execute("create table raw.floor_copy engine=MyISAM as select * from raw.raw");
        floor_ = Seconds(std::chrono::steady_clock::now() - start).count();
        connection_.execute("drop table raw.floor_copy");
    }

    // The workbook of the plain run's table, written by the report alone (row 8).
    void writeClientWorkbook() {
        tevra::CdrTableOptions reportOnly = options();
        reportOnly.tasks.setAllTicked(false);
        reportOnly.tasks.row(tevra::cdr_rows::kCugReport).ticked = true;
        tevra::bench::SilentRunnerView view;
        tevra::CdrTablePipeline(connection_, view, reportOnly).run();
    }

    void report() const {
        std::printf("\n%-24s %10s %10s %10s %7s\n", "step", "statements", "tevra s", "mariadb s", "ratio");
        double ours = 0, client = 0;
        for (const Step& step : steps_) {
            std::printf("%-24s %10d %10.3f %10.3f %7.2f\n", step.name.c_str(), step.statements, step.ours, step.client,
                        step.client > 0 ? step.ours / step.client : 0.0);
            ours += step.ours;
            client += step.client;
        }
        std::printf("%-24s %10s %10.3f %10.3f %7.2f\n\n", "total", "", ours, client, ours / client);
        if (floor_ > 0) {
            std::printf("%-24s %10s %10.3f   (ours %.1f times it, the plain statements %.1f)\n\n", "floor: copy of raw",
                        "", floor_, ours / floor_, client / floor_);
        }
        // With every row up to the filter ticked, the special filter and levels 1 to 3
        // are one pass of ours (timed as level 1), and our launch takes the bill cycles in
        // its own pass (the filter marking's time is in the launch's).
        const std::pair<const char*, std::vector<std::string>> shared[] = {
            {"special filter + levels", {"special filter", "level 1", "level 2", "level 3"}},
            {"launch + filter marking", {"launch", "filter marking"}},
        };
        for (const auto& [caption, names] : shared) {
            double oursBoth = 0, clientBoth = 0;
            for (const Step& step : steps_) {
                if (std::find(names.begin(), names.end(), step.name) == names.end()) continue;
                oursBoth += step.ours;
                clientBoth += step.client;
            }
            std::printf("%-24s %10s %10.3f %10.3f %7.2f\n", caption, "", oursBoth, clientBoth,
                        clientBoth > 0 ? oursBoth / clientBoth : 0.0);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::string firstValue(const std::string& query) {
        tevra::DbRecordset result;
        result.open(query, &connection_);
        std::string text = result.eof() ? std::string() : result.field(result.fieldCount() - 1).text();
        result.close();
        return text;
    }

    static bool sameFiles(const fs::path& a, const fs::path& b) {
        std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
        return fs::exists(a) && fs::exists(b) && std::system(command.c_str()) == 0;
    }

    // Every row in the table's own order, as the server writes it out.
    bool sameRows(const std::string& ours, const std::string& plain) {
        fs::path a = dumpPath("cmp-ours.txt"), b = dumpPath("cmp-plain.txt");
        fs::remove(a);
        fs::remove(b);
        connection_.execute("select * into outfile '" + a.string() + "' from " + ours);
        connection_.execute("select * into outfile '" + b.string() + "' from " + plain);
        bool same = sameFiles(a, b);
        fs::remove(a);
        fs::remove(b);
        return same;
    }

    // The definitions from the first column on. The table's MAX_ROWS is told apart:
    // our clean-up puts the rows back into raw.raw, which keeps the MAX_ROWS the setup
    // gave it; the plain statements replace raw.raw by a table made by selecting,
    // which has none. So is the character set of the digit columns, ascii in ours and
    // utf8mb4 in the plain statements' tables. What the two hold and how they are read
    // is the same.
    bool sameDefinition(const std::string& ours, const std::string& plain) {
        auto definition = [this](const std::string& table) {
            std::string text = firstValue("show create table " + table);
            return text.substr(text.find('('));
        };
        // A clause ending in '=' goes with its value, up to the next space.
        auto without = [](std::string text, const std::string& clause) {
            for (std::size_t at; (at = text.find(clause)) != std::string::npos;) {
                std::size_t end =
                    clause.back() == '=' ? text.find_first_of(" \n", at + clause.size()) : at + clause.size();
                text.erase(at, end == std::string::npos ? std::string::npos : end - at);
            }
            return text;
        };
        auto withoutCharsets = [&without](std::string text) {
            for (const char* clause :
                 {" CHARACTER SET ascii", " COLLATE ascii_general_ci", " DEFAULT CHARSET=", " COLLATE="})
                text = without(text, clause);
            return text;
        };
        std::string a = definition(ours), b = definition(plain);
        bool same = without(a, " MAX_ROWS=") == without(b, " MAX_ROWS=");
        bool sameButCharsets = withoutCharsets(without(a, " MAX_ROWS=")) == withoutCharsets(without(b, " MAX_ROWS="));
        if (!sameButCharsets) {
            std::printf("%s: %s\n%s: %s\n", ours.c_str(), a.c_str(), plain.c_str(), b.c_str());
        } else if (a != b) {
            const bool maxRows = without(a, " MAX_ROWS=") != a || without(b, " MAX_ROWS=") != b;
            std::printf("(%s and %s differ in %s alone)\n", ours.c_str(), plain.c_str(),
                        same      ? "MAX_ROWS"
                        : maxRows ? "character set and MAX_ROWS"
                                  : "character set");
        }
        return sameButCharsets;
    }

    static std::string sheets(const fs::path& workbook) {
        fs::path listing = workbook.string() + ".sheets";
        std::string command = "unzip -p '" + workbook.string() +
                              "' xl/workbook.xml xl/sharedStrings.xml 'xl/worksheets/*' > '" + listing.string() +
                              "' 2>/dev/null";
        std::system(command.c_str());
        std::ifstream in(listing, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(listing);
        return text;
    }

    bool compare() {
        std::string rows = firstValue("select count(*) from cdr.jan09");
        const std::pair<std::string, bool> checks[] = {
            {"month table definition", sameDefinition("benchcmp.jan09", "cdr.jan09")},
            {"month table rows in order (" + rows + ")", sameRows("benchcmp.jan09", "cdr.jan09")},
            {"raw.raw definition", sameDefinition("benchcmp.raw", "raw.raw")},
            {"raw.raw rows in order (" + firstValue("select count(*) from raw.raw") + ")",
             sameRows("benchcmp.raw", "raw.raw")},
            {std::string("dump ") + kDumpFile,
             sameFiles(dumpPath(std::string("ours-") + kDumpFile), dumpPath(kDumpFile))},
            {"CUG report workbook sheets",
             !sheets(workbook()).empty() && sheets(workbook()) == sheets(fs::path(workDir_) / "ours.xlsx")},
        };
        bool all = true;
        for (const auto& [what, same] : checks) {
            std::printf("%-44s %s\n", what.c_str(), same ? "identical" : "DIFFERENT");
            all = all && same;
        }
        return all;
    }

    void cleanUp() {
        connection_.execute("drop database if exists benchcmp");
        fs::remove(dumpPath(std::string("ours-") + kDumpFile));
        fs::remove(dumpPath(kDumpFile));
    }

    tevra::bench::ServerFile server_;
    std::string workDir_;
    bool plainLayout_;
    tevra::bench::GeneratedMonth month_;
    tevra::DbConnection connection_;
    std::vector<Step> steps_;
    double floor_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string serverDir, workDir = (fs::temp_directory_path() / "tevra-bench-cdr").string();
    long long records = 2000000;
    bool plainLayout = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--server-dir")
            serverDir = argv[i + 1];
        else if (name == "--records")
            records = std::stoll(argv[i + 1]);
        else if (name == "--work-dir")
            workDir = argv[i + 1];
        else if (name == "--plain-layout")
            plainLayout = std::string(argv[i + 1]) != "ascii";
    }
    if (serverDir.empty()) {
        std::cerr << "usage: bench_cdrtables --server-dir DIR [--records N] [--work-dir DIR] [--plain-layout ascii]\n";
        return 2;
    }
    try {
        return Bench(tevra::bench::ServerFile(serverDir), workDir, plainLayout).run(records);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
    return 0;
}
