// The "Month Audit" window against the suite's server: it opens on the month chosen in
// the CDR Table Maker, an audit draws one line per exchange with the missing day
// marked, and a flagged day clicked lists its calls.

#include "audit/window/audit_window.h"
#include "cdrtables/window/mkcdr_window.h"
#include "platform/work_folder.h"
#include "schema/system_tables.h"
#include "session/db.h"
#include "session/session.h"
#include "support/test_server.h"
#include "support/window/window_test.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tevra::ClockReading;
using tevra::ui::mdiAudit;

class AuditWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        tevra::test::dropSystemDatabases();
        namespace schema = tevra::schema;
        for (auto statement : {schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateRaw, schema::kCreateRawTable,
                               schema::kCreateLevelsSetup, schema::kCreateFilter0})
            server_->execute(statement);
        server_->execute(
            "create table cdr.mar07(exg varchar(8),`date` date,`time` time,calling_id varchar(10),"
            "called_id varchar(15),duration int(6),units int(6),cug char(2),cugid varchar(20),cyc char(1))");
        // Six calls a day for EXA and EXB; EXB has none on the 10th.
        std::string values;
        for (int day = 1; day <= 31; ++day)
            for (const char* exchange : {"EXA", "EXB"})
                for (int n = 0; n < 6; ++n) {
                    if (day == 10 && std::string(exchange) == "EXB") continue;
                    values += std::string(values.empty() ? "" : ",") + "('" + exchange + "','2007-03-" +
                              (day < 10 ? "0" : "") + std::to_string(day) + "','1" + std::to_string(n) +
                              ":00:00','453123456" + std::to_string(n) + "','0044',60,1)";
                }
        server_->execute("insert into cdr.mar07(exg,date,time,calling_id,called_id,duration,units) values" + values);
    }
    void TearDown() override {
        delete window_.data();
        tevra::test::dropSystemDatabases();
        DatabaseWindowTest::TearDown();
    }
    void open() {
        window_ = new mdiAudit([] { return ClockReading{2007, 4, 15, 10, 30, 0}; });
        window_->resize(1000, 600);
        window_->show();
    }
    void waitForRun() {
        QSignalSpy finished(window_.data(), &mdiAudit::runFinished);
        ASSERT_TRUE(finished.wait(30000));
    }

    QPointer<mdiAudit> window_;
};

TEST_F(AuditWindowTest, OpensOnTheMonthChosenInTheCdrTableMaker) {
    {
        tevra::ui::mdiMKCDR maker([] { return ClockReading{2007, 4, 15, 10, 30, 0}; });
        maker.findChild<QComboBox*>("Combo1")->setCurrentText("JUN");
        maker.findChild<QComboBox*>("Combo2")->setCurrentText("2006");
    }
    open();
    EXPECT_EQ(window_->windowTitle(), "Month Audit");
    EXPECT_EQ(window_->findChild<QComboBox*>("Combo1")->currentText(), "JUN");
    EXPECT_EQ(window_->findChild<QComboBox*>("Combo2")->currentText(), "2006");
}

TEST_F(AuditWindowTest, AnAuditDrawsTheExchangesAndAClickedFlaggedDayListsItsCalls) {
    open();
    window_->findChild<QComboBox*>("Combo1")->setCurrentText("MAR");
    window_->findChild<QComboBox*>("Combo2")->setCurrentText("2007");
    window_->findChild<QPushButton*>("cmdGo")->click();
    EXPECT_EQ(window_->findChild<QPushButton*>("cmdGo")->text(), "Stop");
    waitForRun();
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('\n').toStdString();
    ASSERT_TRUE(window_->audit().has_value());
    const QString summary = window_->findChild<QLabel*>("lblSummary")->text();
    EXPECT_TRUE(summary.contains("Missing days:")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("EXB 2007-03-10")) << summary.toStdString();
    EXPECT_TRUE(QFile::exists(workPath("mar07_audit.xlsx")));

    QChart* chart = window_->findChild<QChartView*>("chartDays")->chart();
    QStringList names;
    for (QAbstractSeries* series : chart->series()) names << series->name();
    EXPECT_EQ(names, (QStringList{"EXA", "EXB", "EXB flagged"}));
    auto* marks = qobject_cast<QScatterSeries*>(chart->series().at(2));
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->count(), 1);
    EXPECT_EQ(marks->at(0), QPointF(10, 0));
    EXPECT_EQ(qobject_cast<QLineSeries*>(chart->series().at(0))->count(), 31);

    auto* days = qobject_cast<QStandardItemModel*>(window_->findChild<QTableView*>("lvDays")->model());
    ASSERT_EQ(days->rowCount(), 62);
    EXPECT_EQ(days->item(31 + 9, 5)->text(), "missing day");

    // The flagged mark clicked lists the day's calls: none.
    emit marks->clicked(QPointF(10, 0));
    waitForRun();
    EXPECT_EQ(window_->findChild<QLabel*>("lblCalls")->text(), "Calls of EXB on 2007-03-10: 0");
    window_->showDay("EXA", 3);
    waitForRun();
    auto* calls = qobject_cast<QStandardItemModel*>(window_->findChild<QTableView*>("lvCalls")->model());
    EXPECT_EQ(calls->rowCount(), 6);
    EXPECT_EQ(window_->findChild<QLabel*>("lblCalls")->text(), "Calls of EXA on 2007-03-03: 6");
}

// Stop pressed at once: the audit ends at its next statement and shows nothing of it.
TEST_F(AuditWindowTest, StopEndsTheAuditAndSaysSo) {
    open();
    window_->findChild<QComboBox*>("Combo1")->setCurrentText("MAR");
    window_->findChild<QComboBox*>("Combo2")->setCurrentText("2007");
    QSignalSpy finished(window_.data(), &mdiAudit::runFinished);
    auto* command = window_->findChild<QPushButton*>("cmdGo");
    command->click();
    command->click();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(window_->findChild<QLabel*>("lblSummary")->text(), "The month audit was stopped.");
    EXPECT_FALSE(window_->audit().has_value());
    EXPECT_EQ(command->text(), "Audit");
    EXPECT_TRUE(messages_.texts().isEmpty());
}

}  // namespace
