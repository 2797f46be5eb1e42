#pragma once
// The database tools' tests: a connection of their own to the suite's server, the
// databases a test makes dropped after it, and a face that records what a statement
// run handed over.

#include "dbtools/statement_run.h"
#include "session/db.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tevra::test {

// Names a careless statement would break on.
inline const std::vector<std::string> kHostileNames{"it`s", "o'brien", "two words", "semi;colon",
                                                    "x`; drop database y; --"};

class RecordingStatementView : public StatementView {
public:
    void resultStarts(const std::vector<std::string>& fieldNames) override {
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

    int starts = 0;
    std::vector<std::string> fields;
    std::vector<std::string> rows;
    std::vector<std::size_t> batchSizes;
    std::function<void()> onBatch;
    std::atomic<bool> stop{false};
};

class DbToolsTest : public ::testing::Test {
protected:
    void SetUp() override { connection = connectTestConnection(); }
    void TearDown() override {
        for (const std::string& name : databases_) {
            connection->execute("drop database if exists " + DbConnection::quoteName(name));
        }
    }

    // A fresh database, dropped after the test.
    std::string createDatabase(const std::string& name) {
        connection->execute("drop database if exists " + DbConnection::quoteName(name));
        connection->execute("create database " + DbConnection::quoteName(name));
        databases_.push_back(name);
        return name;
    }
    // A table `id` int primary key with the rows 0 to count-1.
    void createNumberedTable(const std::string& database, const std::string& table, int count) {
        const std::string name = DbConnection::quoteName(database) + "." + DbConnection::quoteName(table);
        connection->execute("create table " + name + " (id int primary key, label varchar(20)) engine=MyISAM");
        if (count > 0) {
            connection->execute("insert into " + name +
                                " select seq, concat('row ', seq) from " + DbConnection::quoteName(database) +
                                ".seq_0_to_" + std::to_string(count - 1));
        }
    }

    std::unique_ptr<DbConnection> connection;

private:
    std::vector<std::string> databases_;
};

}  // namespace tevra::test
