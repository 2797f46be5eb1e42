#pragma once
// A face for statement runs that records what the run handed over, and a table of
// numbered rows to run statements on.

#include "dbtools/statement_run.h"
#include "session/db.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tevra::test {

class RecordingStatementView : public StatementView {
public:
    void resultStarts(const std::vector<std::string>& fieldNames, const std::vector<bool>& binaryFields) override {
        binary = binaryFields;
        ++starts;
        fields = fieldNames;
    }
    void rowsArrived(ResultRows&& batch) override {
        batchSizes.push_back(batch.rowCount());
        for (std::size_t i = 0; i < batch.rowCount(); ++i) {
            std::string row;
            for (std::size_t k = 0; k < batch.columnCount(); ++k) {
                auto cell = batch.cell(i, k);
                row += (k ? "|" : "") + (cell ? std::string(*cell) : std::string("NULL"));
            }
            rows.push_back(row);
        }
        if (onBatch) onBatch();
    }
    bool stopRequested() const override { return stop; }
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}

    int starts = 0;
    std::vector<std::string> fields;
    std::vector<bool> binary;
    std::vector<std::string> rows;
    std::vector<std::size_t> batchSizes;
    std::function<void()> onBatch;
    std::atomic<bool> stop{false};
};

// `database`.`table` (id int primary key, label varchar(20)) with the rows 0 to
// count-1, labelled "row N".
inline void createNumberedTable(DbConnection& connection, const std::string& database, const std::string& table,
                                int count) {
    const std::string db = DbConnection::quoteName(database);
    const std::string name = db + "." + DbConnection::quoteName(table);
    connection.execute("create table " + name + " (id int primary key, label varchar(20)) engine=MyISAM");
    if (count > 0) {
        connection.execute("insert into " + name + " select seq, concat('row ', seq) from " + db + ".seq_0_to_" +
                           std::to_string(count - 1));
    }
}

}  // namespace tevra::test
