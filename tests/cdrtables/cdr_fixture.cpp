/*
 * Gives the CDR Table Maker's tests their databases, their input rows and a view that records what
 * a run reports. SetUp builds empty tables and a work folder, the insert helpers fill the tables,
 * options() picks the task rows, and run() executes them through a new pipeline that reports to
 * the shared view. Afterwards rows(), value() and logText() read back what the run left in the
 * database and the log. The view keeps its records from one run to the next, so a test with two
 * runs assigns a fresh one in between.
 */
#include "cdrtables/cdr_fixture.h"

#include "schema/system_tables.h"
#include "support/test_server.h"

#include <unistd.h>
#include <fstream>
#include <sstream>

namespace tevra::test {

void RecordingView::rowChanged(int number, const TaskRow& row) {
    // Task numbers start at 1, so task 8 is kept at rows[7]; at() throws for a number outside 1 to
    // 11.
    rows.at(static_cast<std::size_t>(number - 1)) = row;
    // Kept after the task ends, so yieldPoint() reports the task that last began executing, or 0
    // before the first one.
    if (row.status == kStatusExecuting) executingRow_ = number;
    if (onRowChanged) onRowChanged(number, row);
}

void RecordingView::showProgress(const std::string& panel1, const std::string& panel2) {
    progress.push_back(panel1 + " | " + panel2);
}

// The title is dropped; tests compare icon and text only.
void RecordingView::showMessage(MessageIcon icon, const std::string&, const std::string& text) {
    messages.push_back({icon, text});
}

void RecordingView::yieldPoint() {
    if (onYield) onYield(executingRow_);
}

namespace {

const char* kCreateFullCug =
    "create table cdrhome.cug(type char(2),id varchar(15),exg varchar(10),member char(10),cat char(1),"
    "len int(1),added_date date,removed_date date,frp char(1))";

}  // namespace

void CdrTablesTest::SetUp() {
    connection = connectTestConnection();
    // Dropped here as well as in TearDown, since a test process that was cut short leaves its
    // databases behind.
    dropSystemDatabases();
    for (auto statement :
         {schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateRaw, schema::kCreateRawTable, schema::kCreateExg,
          schema::kCreateLevelsSetup, schema::kCreateFilter, schema::kCreateFilter0}) {
        connection->execute(statement);
    }
    connection->execute(kCreateFullCug);
    // The process id keeps test processes that run at the same time out of each other's folders.
    // Ids are reused, so an old folder of that name is emptied first.
    workDir = std::filesystem::temp_directory_path() / ("tevra-cdrtables-" + std::to_string(::getpid()));
    std::filesystem::remove_all(workDir);
    std::filesystem::create_directories(workDir);
}

void CdrTablesTest::TearDown() {
    // The pipeline was built on the connection and the view, so it goes before the data it worked
    // on.
    pipeline.reset();
    dropSystemDatabases();
    std::filesystem::remove_all(workDir);
}

// No value becomes the bare word NULL, while an empty string becomes a quoted empty literal.
std::string CdrTablesTest::literal(const std::optional<std::string>& value) const {
    return value ? connection->quote(*value) : std::string("NULL");
}

void CdrTablesTest::insertRaw(const std::vector<RawRecord>& records) {
    for (const RawRecord& r : records) {
        // Values go in by position, so their order must follow the columns of raw.raw.
        connection->execute("insert into raw.raw values(" + literal(r.date) + "," + literal(r.time) + "," +
                            literal(r.calling) + "," + literal(r.called) + "," + std::to_string(r.duration) + "," +
                            std::to_string(r.units) + "," + literal(r.exg) + ")");
    }
}

void CdrTablesTest::insertLevels(const std::vector<std::pair<std::string, std::string>>& codeAndExchange) {
    for (const auto& [code, exchange] : codeAndExchange) {
        connection->execute("insert into cdrhome.levels values(" + literal(code) + "," + literal(exchange) + ")");
    }
}

void CdrTablesTest::insertSpecialFilter(const std::vector<std::pair<std::string, std::string>>& numberAndExchange) {
    for (const auto& [number, exchange] : numberAndExchange) {
        // The pair is number first, the table exchange first, hence the swap.
        connection->execute("insert into cdrhome.filter0 values(" + literal(exchange) + "," + literal(number) + ")");
    }
}

void CdrTablesTest::insertFilter(const std::vector<std::pair<std::string, std::string>>& numberAndCycle) {
    for (const auto& [number, cycle] : numberAndCycle) {
        // The exchange is fixed to E1.
        connection->execute("insert into cdrhome.filter values('E1'," + literal(number) + "," + literal(cycle) + ")");
    }
}

void CdrTablesTest::insertCug(const std::vector<CugMember>& members) {
    for (const CugMember& m : members) {
        connection->execute("insert into cdrhome.cug values(" + literal(m.type) + "," + literal(m.id) + "," +
                            literal(m.exg) + "," + literal(m.member) + "," + literal(m.cat) + "," +
                            std::to_string(m.len) + "," + literal(m.added) + "," + literal(m.removed) + "," +
                            literal(m.frp) + ")");
    }
}

CdrTableOptions CdrTablesTest::options(const std::vector<int>& tickedRows) const {
    CdrTableOptions options;
    options.period = choosePeriod("JAN", "2009");
    // Clears whatever the task list ticks by default, so that only the given rows run.
    options.tasks.setAllTicked(false);
    for (int row : tickedRows) options.tasks.row(row).ticked = true;
    options.workDir = workDir.string();
    options.dumpDir = testServer().dumpDir;
    options.openWorkbook = false;
    return options;
}

RunOutcome CdrTablesTest::run(const CdrTableOptions& options) {
    // Replaces the pipeline of an earlier run; its tables stay, so a second run can build on them.
    pipeline.emplace(*connection, view, options);
    return pipeline->run();
}

std::vector<std::string> CdrTablesTest::rows(const std::string& query) {
    DbRecordset result;
    result.open(query, connection.get());
    std::vector<std::string> lines;
    for (; !result.eof(); result.moveNext()) {
        std::string line;
        for (int i = 0; i < result.fieldCount(); ++i) {
            DbField field = result.field(i);
            // A row with a number and a missing mark reads "4520000001|NULL".
            line += (i ? "|" : "") + (field.isNull() ? std::string("NULL") : field.text());
        }
        lines.push_back(line);
    }
    return lines;
}

// Gives the first row only, with its fields joined. No row gives an empty string, while a NULL
// field gives the text "NULL".
std::string CdrTablesTest::value(const std::string& query) {
    auto result = rows(query);
    return result.empty() ? std::string() : result.front();
}

std::string CdrTablesTest::logText() const {
    // A log that was never written gives an empty text, not an error.
    std::ifstream in(CdrTablePipeline::logPath(workDir.string()), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tevra::test
