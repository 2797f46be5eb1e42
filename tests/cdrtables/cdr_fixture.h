#pragma once
// The CDR Table Maker's tests: fresh system databases with the tables a run reads, a
// recording face, and small readable fixtures of raw records and reference rows.

#include "cdrtables/cdr_table_pipeline.h"
#include "session/db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tevra::test {

// What the run showed: every row change, message, progress text and opened file.
class RecordingView : public RunnerView {
public:
    struct Message {
        MessageIcon icon;
        std::string text;
    };
    void rowChanged(int number, const TaskRow& row) override;
    void showProgress(const std::string& panel1, const std::string& panel2) override;
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
    void setRunning(bool running) override { captions.emplace_back(runButtonCaption(running, "Execute")); }
    void openFile(const std::string& path) override { openedFiles.push_back(path); }
    void yieldPoint() override;

    std::vector<TaskRow> rows = std::vector<TaskRow>(11);
    std::vector<Message> messages;
    std::vector<std::string> progress;
    std::vector<std::string> captions;
    std::vector<std::string> openedFiles;
    // Called with the row whose runTask reached its yield point (0: the start of a run).
    std::function<void(int row)> onYield;
    // Called after every row change.
    std::function<void(int number, const TaskRow& row)> onRowChanged;

private:
    int executingRow_ = 0;
};

// A raw.raw record; an empty optional is NULL.
struct RawRecord {
    std::optional<std::string> date, time, calling, called;
    int duration = 0, units = 0;
    std::optional<std::string> exg;
};

// A member row of the full cdrhome.cug layout.
struct CugMember {
    std::string type, id, exg, member, cat;
    int len = 0;
    std::optional<std::string> added, removed;
    std::string frp = "F";
};

class CdrTablesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void insertRaw(const std::vector<RawRecord>& records);
    void insertLevels(const std::vector<std::pair<std::string, std::string>>& codeAndExchange);
    void insertSpecialFilter(const std::vector<std::pair<std::string, std::string>>& numberAndExchange);
    void insertFilter(const std::vector<std::pair<std::string, std::string>>& numberAndCycle);
    void insertCug(const std::vector<CugMember>& members);

    // Options for JAN 2009 with the given rows ticked, writing into the test folders.
    CdrTableOptions options(const std::vector<int>& tickedRows) const;
    RunOutcome run(const CdrTableOptions& options);

    // The rows of a query, each row's fields joined by "|" (NULL as "NULL").
    std::vector<std::string> rows(const std::string& query);
    std::string value(const std::string& query);
    std::string logText() const;
    std::string literal(const std::optional<std::string>& value) const;

    std::unique_ptr<DbConnection> connection;
    RecordingView view;
    std::filesystem::path workDir;
    std::optional<CdrTablePipeline> pipeline;
};

}  // namespace tevra::test
