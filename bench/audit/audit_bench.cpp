// The month audit next to the CDR build's index step, on the same generated month in
// one run against one server: the index step of the CDR Table Maker (row 5) on the
// month's table, then the whole month audit of that table. The audit is meant to take
// less time than the index step.
//
// Usage: bench_audit --server-dir DIR [--records N]
// DIR is the data folder of a server started with scripts/tevra-server.sh; its
// system databases are dropped and rebuilt. N defaults to 2,000,000.

#include "audit/month_audit.h"
#include "bench_server.h"
#include "cdrtables/cdr_table_pipeline.h"
#include "schema/system_tables.h"
#include "session/db.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// January 2009 on the server: 40 exchanges under 6-digit codes, calls spread over every
// day, one call in a thousand loaded twice, one in fifty of another month.
void generateMonth(tevra::DbConnection& db, long long records) {
    for (const char* name : {"cdrhome", "raw", "cdr"}) db.execute(std::string("drop database if exists ") + name);
    for (auto statement :
         {tevra::schema::kCreateCdrhome, tevra::schema::kCreateCdr, tevra::schema::kCreateRaw,
          tevra::schema::kCreateRawTable, tevra::schema::kRawMaxRows, tevra::schema::kCreateExg,
          tevra::schema::kCreateLevelsSetup, tevra::schema::kCreateFilter, tevra::schema::kCreateFilter0})
        db.execute(statement);
    db.execute(
        "insert into cdrhome.levels select concat('452',lpad(seq,3,'0')),concat('EXG',seq) from cdrhome.seq_1_to_40");
    db.execute(
        "insert into raw.raw(date,time,calling_id,called_id,duration,units) select"
        " if(seq%50=0,'2009-02-03',date_add('2009-01-01',interval seq%31 day)),sec_to_time((seq*7919)%86400),"
        " concat('452',lpad(1+seq%40,3,'0'),lpad((seq*31)%10000,4,'0')),concat('0',(seq*104729)%1000000000),"
        " (seq*13)%900,1+(seq*13)%900 div 60 from cdrhome.seq_1_to_" +
        std::to_string(records));
    db.execute("insert into raw.raw select * from raw.raw where calling_id like '%7' limit " +
               std::to_string(records / 1000));
}

tevra::CdrTableOptions rows(std::initializer_list<int> ticked) {
    tevra::CdrTableOptions options;
    options.period = tevra::choosePeriod("JAN", "2009");
    options.tasks.setAllTicked(false);
    for (int row : ticked) options.tasks.row(row).ticked = true;
    options.workDir = "/tmp";
    options.openWorkbook = false;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    std::string serverDir;
    long long records = 2000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--server-dir")
            serverDir = argv[i + 1];
        else if (option == "--records")
            records = std::atoll(argv[i + 1]);
    }
    if (serverDir.empty()) {
        std::cerr << "usage: bench_audit --server-dir DIR [--records N]\n";
        return 2;
    }
    try {
        const tevra::bench::ServerFile server(serverDir);
        tevra::DbConnection db;
        server.connect(db);
        auto start = Clock::now();
        generateMonth(db, records);
        std::cout << "generated " << records << " records in raw.raw in " << seconds(start) << " s" << std::endl;
        tevra::bench::SilentRunnerView view;
        start = Clock::now();
        tevra::CdrTablePipeline build(db, view, rows({1, 2, 3, 4}));
        build.run();
        std::cout << "identification and launch (rows 1-4): " << seconds(start) << " s" << std::endl;
        start = Clock::now();
        tevra::CdrTablePipeline index(db, view, rows({5}));
        index.run();
        double indexSeconds = seconds(start);
        tevra::DbRecordset count;
        count.open("select count(*) from cdr.jan09", db);
        std::cout << "cdr.jan09 holds " << count.field(0).text() << " calls" << std::endl;
        count.close();
        std::cout << "index step (row 5): " << indexSeconds << " s" << std::endl;
        start = Clock::now();
        tevra::DbConnection second;
        server.connect(second);
        tevra::AuditResult ended = tevra::runMonthAudit(db, {tevra::choosePeriod("JAN", "2009"), ""}, view, &second);
        double auditSeconds = seconds(start);
        if (ended.outcome != tevra::RunOutcome::Completed) {
            std::cerr << ended.outcome.text() << '\n';
            return 1;
        }
        const tevra::MonthAudit& audit = ended.audit;
        std::cout << "month audit: " << auditSeconds << " s" << std::endl;
        for (const std::string& line : audit.summaryLines()) std::cout << "  " << line << '\n';
        std::cout << "audit / index: " << auditSeconds / indexSeconds << std::endl;
        if (!std::getenv("TEVRA_BENCH_KEEP"))
            for (const char* name : {"cdrhome", "raw", "cdr"})
                db.execute(std::string("drop database if exists ") + name);
        return auditSeconds < indexSeconds ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
