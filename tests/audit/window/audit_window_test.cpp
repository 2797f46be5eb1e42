// The "Month Audit" window against the suite's server: it opens on the month chosen in
// the CDR Table Maker, an audit draws one line per exchange with the missing day
// marked, a flagged day clicked lists its calls, Stop, and the window opened again
// during its run.

#include "audit/window/audit_window.h"
#include "app/window/main_window.h"
#include "cdrtables/window/mkcdr_window.h"
#include "schema/system_tables.h"
#include "support/test_server.h"
#include "support/window/window_checks.h"
#include "support/window/window_test.h"
#include "ui/colours.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tevra::ClockReading;
using tevra::ui::mdiAudit;

// A test starts with cdr.mar07 filled and no window yet. window_ then holds the window under test,
// whether open() made it or the main window did, and the helpers look controls up in whichever one
// that is.
class AuditWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        namespace schema = tevra::schema;
        createSystemTables({schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateRaw, schema::kCreateRawTable,
                            schema::kCreateLevelsSetup, schema::kCreateFilter0});
        server_->execute(
            "create table cdr.mar07(exg varchar(8),`date` date,`time` time,calling_id varchar(10),"
            "called_id varchar(15),duration int(6),units int(6),cug char(2),cugid varchar(20),cyc char(1))");
        // Six calls a day for EXA and EXB; EXB has none on the 10th.
        std::string values;
        // The gap on the 10th leaves 31 * 2 * 6 - 6 = 366 calls, sent in one insert.
        for (int day = 1; day <= 31; ++day)
            for (const char* exchange : {"EXA", "EXB"})
                for (int n = 0; n < 6; ++n) {
                    // EXA keeps its calls on the 10th, so the day is missing for one exchange and
                    // not for the whole month. The std::string makes this a comparison of text,
                    // not of pointers.
                    if (day == 10 && std::string(exchange) == "EXB") continue;
                    // The comma goes in front of a record, so a skipped day leaves no stray one.
                    // EXA, day 3, n = 2 gives
                    // ('EXA','2007-03-03','12:00:00','4531234562','0044',60,1).
                    values += std::string(values.empty() ? "" : ",") + "('" + exchange + "','2007-03-" +
                              (day < 10 ? "0" : "") + std::to_string(day) + "','1" + std::to_string(n) +
                              ":00:00','453123456" + std::to_string(n) + "','0044',60,1)";
                }
        server_->execute("insert into cdr.mar07(exg,date,time,calling_id,called_id,duration,units) values" + values);
    }
    void TearDown() override {
        // The QPointer reads null once the window has been destroyed elsewhere, and deleting null
        // does nothing.
        delete window_.data();
        // A failed ASSERT can leave a test while cdr.mar07 is still locked. A connection that
        // holds table locks can use no other tables, so they go before the base class cleans up.
        server_->execute("unlock tables");
        DatabaseWindowTest::TearDown();
    }
    void open() {
        // A fixed clock keeps the window's idea of today independent of the day the suite runs;
        // the audited March is the month before it.
        window_ = new mdiAudit([] { return ClockReading{2007, 4, 15, 10, 30, 0}; });
        window_->resize(1000, 600);
        window_->show();
    }
    // The spy sees only signals sent after this call, so call it straight after starting a run,
    // before events are processed again.
    void waitForRun() {
        QSignalSpy finished(window_.data(), &mdiAudit::runFinished);
        ASSERT_TRUE(finished.wait(30000));
    }
    template <class T>
    T* control(const char* name) const {
        return child<T>(window_, name);
    }
    // In a combo box that is not editable, a text missing from the list leaves the old choice
    // standing, so both texts must match entries exactly.
    void choosePeriod(const char* month, const char* year) const {
        control<QComboBox>("Combo1")->setCurrentText(month);
        control<QComboBox>("Combo2")->setCurrentText(year);
    }
    // The table of every exchange and day.
    QStandardItemModel* days() const {
        return qobject_cast<QStandardItemModel*>(control<QTableView>("lvDays")->model());
    }

    // Guarded because the main window may also destroy the form.
    QPointer<mdiAudit> window_;
};

// The application's palette for as long as it lives.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ApplicationPalette() { QApplication::setPalette(saved_); }
    ApplicationPalette(const ApplicationPalette&) = delete;
    ApplicationPalette& operator=(const ApplicationPalette&) = delete;

private:
    QPalette saved_;
};

double distance(const QColor& a, const QColor& b) {
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

TEST_F(AuditWindowTest, OpensOnTheMonthChosenInTheCdrTableMaker) {
    {
        // The maker is gone before the audit window opens, so the choice has to outlive the window
        // it was made in. JUN 2006 is far from the clock's April 2007, so a default taken from the
        // date would fail.
        tevra::ui::mdiMKCDR maker([] { return ClockReading{2007, 4, 15, 10, 30, 0}; });
        child<QComboBox>(maker, "Combo1")->setCurrentText("JUN");
        child<QComboBox>(maker, "Combo2")->setCurrentText("2006");
    }
    open();
    EXPECT_EQ(window_->windowTitle(), "Month Audit");
    EXPECT_EQ(control<QComboBox>("Combo1")->currentText(), "JUN");
    EXPECT_EQ(control<QComboBox>("Combo2")->currentText(), "2006");
}

TEST_F(AuditWindowTest, AnAuditDrawsTheExchangesAndAClickedFlaggedDayListsItsCalls) {
    open();
    choosePeriod("MAR", "2007");
    control<QPushButton>("cmdGo")->click();
    // Read before events run again: the click has only started the audit, and the same button now
    // stops it.
    EXPECT_EQ(control<QPushButton>("cmdGo")->text(), "Stop");
    waitForRun();
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('\n').toStdString();
    ASSERT_GT(days()->rowCount(), 0) << "the audit is shown";
    const QString summary = control<QLabel>("lblSummary")->text();
    EXPECT_TRUE(summary.contains("Missing days:")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("EXB 2007-03-10")) << summary.toStdString();
    EXPECT_TRUE(QFile::exists(workPath("mar07_audit.xlsx")));

    QChart* chart = control<QChartView>("chartDays")->chart();
    QStringList names;
    for (QAbstractSeries* series : chart->series()) names << series->name();
    // The lines come first and the marks after them. EXA has no flagged day and so no third kind
    // of series, which puts EXB's marks at index 2.
    EXPECT_EQ(names, (QStringList{"EXA", "EXB", "EXB flagged"}));
    auto* marks = qobject_cast<QScatterSeries*>(chart->series().at(2));
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->count(), 1);
    // x is the day of the month; y is 0, as EXB has no calls on the 10th.
    EXPECT_EQ(marks->at(0), QPointF(10, 0));
    EXPECT_EQ(qobject_cast<QLineSeries*>(chart->series().at(0))->count(), 31);

    // Two exchanges times 31 days: the missing day has a row too.
    ASSERT_EQ(days()->rowCount(), 62);
    // EXA's 31 rows come first, so row 31 + 9 is EXB's tenth day.
    EXPECT_EQ(days()->item(31 + 9, 5)->text(), "missing day");

    // The flagged mark clicked lists the day's calls: none.
    emit marks->clicked(QPointF(10, 0));
    // Listing a day is a run of its own that ends with runFinished, so the label is read only
    // after it.
    waitForRun();
    EXPECT_EQ(control<QLabel>("lblCalls")->text(), "Calls of EXB on 2007-03-10: 0");
    window_->showDay("EXA", 3);
    waitForRun();
    auto* calls = qobject_cast<QStandardItemModel*>(control<QTableView>("lvCalls")->model());
    EXPECT_EQ(calls->rowCount(), 6);
    EXPECT_EQ(control<QLabel>("lblCalls")->text(), "Calls of EXA on 2007-03-03: 6");
}

// Stop pressed at once: the audit ends at its next statement and shows nothing of it.
TEST_F(AuditWindowTest, StopEndsTheAuditAndSaysSo) {
    open();
    choosePeriod("MAR", "2007");
    // Set up before the clicks, so that even a run that ends very quickly is caught.
    QSignalSpy finished(window_.data(), &mdiAudit::runFinished);
    auto* command = control<QPushButton>("cmdGo");
    command->click();
    // No events are processed between the clicks, so this one meets the button while it already
    // means Stop.
    command->click();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(control<QLabel>("lblSummary")->text(), "The month audit was stopped.");
    EXPECT_EQ(days()->rowCount(), 0) << "no audit is shown";
    EXPECT_EQ(command->text(), "Audit");
    // A listing that started would turn the caption to "Stop", so the unchanged caption shows that
    // no run began.
    window_->showDay("EXA", 3);
    EXPECT_EQ(command->text(), "Audit") << "with no audit shown there is no day to list";
    EXPECT_TRUE(messages_.texts().isEmpty());
}

// No box stops an audit or the list of a day's calls: a failure waits for the end of
// its run and is shown once the run is over.
TEST_F(AuditWindowTest, AFailureIsShownOnceItsRunHasEnded) {
    open();
    choosePeriod("MAR", "2007");
    control<QPushButton>("cmdGo")->click();
    waitForRun();
    ASSERT_GT(days()->rowCount(), 0) << "the audit is shown";

    struct Seen {
        QString text;
        bool running;
    };
    std::vector<Seen> seen;
    tevra::ui::setMessageHook([&seen, this](tevra::MessageIcon, const QString&, const QString& text, bool yesNo) {
        seen.push_back({text, window_->running()});
        return yesNo ? QMessageBox::No : QMessageBox::Ok;
    });
    // The day's calls are read from the month's table, the audit's balance from raw.raw.
    server_->execute("rename table cdr.mar07 to cdr.mar07_away, raw.raw to raw.raw_away");
    window_->showDay("EXA", 3);
    waitForRun();
    control<QPushButton>("cmdGo")->click();
    waitForRun();
    tevra::ui::setMessageHook(nullptr);
    server_->execute("rename table cdr.mar07_away to cdr.mar07, raw.raw_away to raw.raw");

    ASSERT_EQ(seen.size(), 2u) << "the day's list, then the audit, each failed";
    EXPECT_TRUE(seen[0].text.contains("cdr.mar07")) << seen[0].text.toStdString();
    for (const Seen& message : seen) {
        SCOPED_TRACE(message.text.toStdString());
        EXPECT_TRUE(message.text.contains("doesn't exist")) << "the server's words";
        EXPECT_FALSE(message.running) << "the run is over while its failure is read";
    }
    EXPECT_EQ(control<QPushButton>("cmdGo")->text(), "Audit");
}

// Unloaded by another window while its audit waits on the server, the audit window
// opened again is the one whose run goes on, and its Stop still ends that run.
TEST_F(AuditWindowTest, OpenedAgainDuringItsRunItShowsThatRun) {
    auto shown = tevra::test::shownMainWindow(true);
    tevra::ui::MainWindow& main = *shown;
    window_ = qobject_cast<mdiAudit*>(main.ShowForm(QStringLiteral("mdiAudit")));
    ASSERT_NE(window_, nullptr);
    QPointer<mdiAudit> running = window_;
    choosePeriod("MAR", "2007");
    // The write lock belongs to the suite's connection, so the audit's statement on another
    // connection has to wait until it is stopped or the lock goes.
    server_->execute("lock tables cdr.mar07 write");
    QSignalSpy finished(running.data(), &mdiAudit::runFinished);
    auto* go = control<QPushButton>("cmdGo");
    go->click();
    ASSERT_TRUE(running->running());
    // The audit's first pass over the month waits on the server for the lock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // This query contains "mar07" itself, so its own connection is left out; otherwise the
            // count would never be 0.
            return value(
                       "select count(*) from information_schema.processlist "
                       "where info like '%mar07%' and id <> connection_id()") != "0";
        },
        10000));

    // Showing another form takes the audit window off the screen, but its run keeps the object
    // alive.
    main.ShowForm(QStringLiteral("mdiAbout"));
    EXPECT_FALSE(running->isVisible());
    EXPECT_EQ(main.ShowForm(QStringLiteral("mdiAudit")), running.data());
    EXPECT_TRUE(running->isVisible());
    EXPECT_EQ(go->text(), "Stop");
    go->click();
    // Waited for while the lock is still held, so only Stop can have ended the run. The result is
    // checked after the unlock, so a failure does not leave the table locked.
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended) << "Stop ends the statement that waits";
    EXPECT_EQ(control<QLabel>("lblSummary")->text(), "The month audit was stopped.");
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('\n').toStdString();
    // Lets a deletion that was put off until the end of the run happen, if one is still pending.
    QTest::qWait(50);
    EXPECT_FALSE(running.isNull()) << "taken back, the window stays after its run";
}

// The chart on the light palette and on the dark one.
struct PaletteCase {
    const char* palette;
    QPalette colours;
};

std::vector<PaletteCase> lightAndDark() {
    return {{"light", QApplication::style()->standardPalette()}, {"dark", tevra::ui::darkPalette()}};
}

// Twelve exchanges in the chart: twelve lines, each a colour of its own, each readable
// on the chart's background, on a light and on a dark palette.
TEST_F(AuditWindowTest, TwelveExchangesGetTwelveColoursReadableOnLightAndDark) {
    std::string values;
    for (char exchange = 'C'; exchange <= 'L'; ++exchange)
        for (int day = 1; day <= 31; ++day)
            values += std::string(values.empty() ? "" : ",") + "('EX" + exchange + "','2007-03-" +
                      (day < 10 ? "0" : "") + std::to_string(day) + "','10:00:00','4530000000','0044',60,1)";
    server_->execute("insert into cdr.mar07(exg,date,time,calling_id,called_id,duration,units) values" + values);
    for (const PaletteCase& c : lightAndDark()) {
        SCOPED_TRACE(c.palette);
        ApplicationPalette palette(c.colours);
        open();
        choosePeriod("MAR", "2007");
        control<QPushButton>("cmdGo")->click();
        waitForRun();
        QChart* chart = control<QChartView>("chartDays")->chart();
        const QColor background = chart->backgroundBrush().color();
        std::vector<QColor> lines;
        for (QAbstractSeries* series : chart->series())
            if (auto* line = qobject_cast<QLineSeries*>(series);
                line && series->type() == QAbstractSeries::SeriesTypeLine)
                lines.push_back(line->color());
        ASSERT_EQ(lines.size(), 12u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_GE(tevra::ui::contrastRatio(lines[i], background), 3.0)
                << "line " << i << " " << lines[i].name().toStdString() << " on " << background.name().toStdString();
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_GE(distance(lines[i], lines[j]), 60.0)
                    << "lines " << j << " and " << i << ": " << lines[i].name().toStdString();
        }
        delete window_.data();
    }
}

// Before the first audit the empty chart stands on the palette's side too, not as a
// white block on a dark desktop.
TEST_F(AuditWindowTest, BeforeAnAuditTheEmptyChartTakesThePalettesSide) {
    for (const PaletteCase& c : lightAndDark()) {
        SCOPED_TRACE(c.palette);
        ApplicationPalette palette(c.colours);
        open();
        const QColor base = c.colours.color(QPalette::Base);
        QChart* chart = control<QChartView>("chartDays")->chart();
        EXPECT_EQ(chart->backgroundBrush().color().name().toStdString(), base.name().toStdString());
        EXPECT_GE(tevra::ui::contrastRatio(chart->titleBrush().color(), base), 3.0) << "its texts readable on it";
        delete window_.data();
    }
}

// At 12 point on a 1024x600 screen with the dark palette: before a run every column of
// the day table shows with its caption; after it the verdict and the workbook's path
// show without scrolling.
TEST_F(AuditWindowTest, AtTwelvePointOnASmallScreenTheColumnsTheVerdictAndThePathShow) {
    tevra::test::InterfaceFont font(12);
    ApplicationPalette palette(tevra::ui::darkPalette());
    open();
    window_->resize(1024, 600);
    tevra::test::showAndSettle(*window_);
    auto* table = control<QTableView>("lvDays");
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column)
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), table->viewport()->width())
            << days()->headerData(column, Qt::Horizontal).toString().toStdString();
    EXPECT_EQ(tevra::test::clippedTexts(*window_), std::vector<std::string>());

    choosePeriod("MAR", "2007");
    control<QPushButton>("cmdGo")->click();
    waitForRun();
    tevra::test::showAndSettle(*window_);
    const QLabel* shown = nullptr;
    for (const QLabel* label : window_->findChildren<QLabel*>())
        if (label->text().contains("Workbook: ")) shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text().contains("The audit found something to look at.")) << shown->text().toStdString();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->visibleRegion().boundingRect(), shown->rect()) << "the label shows whole, not scrolled off";
}

}  // namespace
