// A server that dies while the month's table is being filled: the run fails on the
// statement that was cut, no table passes for the month, and the next run after the
// restart builds the month in full.

#include "cdrtables/cdr_fixture.h"
#include "cdrtables/table_building.h"
#include "schema/system_tables.h"
#include "support/private_server.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tevra::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 1000000;

std::string valueOf(DbConnection& connection, const std::string& query) {
    DbRecordset result;
    result.open(query, &connection);
    return result.eof() || result.field(0).isNull() ? std::string() : result.field(0).text();
}

// The month's records, already identified, made by the server itself.
void fillRaw(DbConnection& connection) {
    for (auto statement : {schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateRaw, schema::kCreateRawTable,
                           schema::kCreateLevelsSetup, schema::kCreateFilter0}) {
        connection.execute(statement);
    }
    connection.execute(
        "insert into raw.raw select '2009-01-05','10:00:00',concat('452',lpad(seq,7,'0')),'0123456',"
        "60,2,'E6' from raw.seq_1_to_" +
        std::to_string(kRecords));
}

CdrTableOptions launchOnly(const fs::path& workDir) {
    CdrTableOptions options;
    options.period = choosePeriod("JAN", "2009");
    options.tasks.setAllTicked(false);
    options.tasks.row(cdr_rows::kLaunch).ticked = true;
    options.workDir = workDir.string();
    options.openWorkbook = false;
    return options;
}

// Removes the test's folder when the test ends, after the server in it has stopped.
struct RemovedAtEnd {
    fs::path folder;
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

TEST(LaunchCrashTest, ServerKilledDuringTheInsertLeavesNoMonthTable) {
    fs::path folder = fs::temp_directory_path() / ("tevra-crash-" + std::to_string(::getpid()));
    RemovedAtEnd removed{folder};
    PrivateServer server((folder / "server").string());
    ASSERT_TRUE(server.running());
    fs::create_directories(folder / "work");
    auto connection = server.connect();
    fillRaw(*connection);

    // Once the insert is on its way, a watcher sees it in the process list and kills
    // the server under it.
    RecordingView view;
    std::thread killer;
    view.onYield = [&](int row) {
        if (row != cdr_rows::kLaunch) return;
        killer = std::thread([&server] {
            auto watcher = server.connect();
            waitForRunningStatement(*watcher, "insert into cdr.%", std::chrono::seconds(5));
            server.kill();
        });
    };
    RunOutcome outcome;
    {
        CdrTablePipeline pipeline(*connection, view, launchOnly(folder / "work"));
        outcome = pipeline.run();
    }
    if (killer.joinable()) killer.join();

    EXPECT_EQ(outcome, RunOutcome::Failed);
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back().icon, MessageIcon::Critical);
    EXPECT_NE(view.messages.back().text.find("server"), std::string::npos)
        << "the insert's own failure is shown: " << view.messages.back().text;
    EXPECT_EQ(view.rows[cdr_rows::kLaunch - 1].status, kStatusExecuting);

    server.restart();
    ASSERT_TRUE(server.running());
    connection = server.connect();
    EXPECT_EQ(valueOf(*connection,
                      "select count(*) from information_schema.tables where table_schema='cdr' and "
                      "table_name='jan09'"),
              "0")
        << "no table passes for the month";

    view = RecordingView{};
    {
        CdrTablePipeline pipeline(*connection, view, launchOnly(folder / "work"));
        EXPECT_EQ(pipeline.run(), RunOutcome::Completed);
    }
    EXPECT_EQ(valueOf(*connection, "select count(*) from cdr.jan09"), std::to_string(kRecords));
    EXPECT_EQ(valueOf(*connection,
                      "select table_comment from information_schema.tables where table_schema='cdr' "
                      "and table_name='jan09'"),
              "CDR");
    EXPECT_EQ(valueOf(*connection,
                      "select group_concat(table_name) from information_schema.tables where "
                      "table_schema='cdr'"),
              "jan09")
        << "the staging table of the cut run is gone";
    connection.reset();
}

}  // namespace
}  // namespace tevra::test
