// The "Select CDR" window against the suite's server: its lists, the number box, and
// "Get CDR" with its messages and report.

#include "cdrtables/window/cdrsel_window.h"
#include "app/window/main_window.h"
#include "platform/work_folder.h"
#include "schema/system_tables.h"
#include "session/db.h"
#include "session/session.h"
#include "support/test_server.h"
#include "support/window/window_test.h"
#include "ui/show_file.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// Stands in the global namespace, where QString itself lives: GoogleTest finds PrintTo by
// argument-dependent lookup, which would pass over one in the unnamed namespace below.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tevra::MessageIcon;
using tevra::ui::fileNotShownText;
using tevra::ui::mdiCDRSEL;

// Follows a table name directly in "create table", hence the leading bracket. The inserts below
// name seven of the ten columns, so cug, cugid and cyc stay NULL.
const char* kMonthColumns =
    "(exg varchar(8),`date` date,`time` time,calling_id varchar(10),called_id varchar(15),"
    "duration int(6),units int(6),cug char(2),cugid varchar(20),cyc char(1))";

class CdrselWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        // Set before a window exists and taken back in TearDown, since the environment belongs to
        // the whole test process. With it a finished report is not opened, which brings up the
        // message about its whereabouts that the report test expects.
        qputenv("TEVRA_NO_DESKTOP_OPEN", "1");
        namespace schema = tevra::schema;
        createSystemTables({schema::kCreateCdrhome, schema::kCreateCdr, schema::kCreateExg});
        // Area code and subscriber number together make ten digits: 453 leaves seven for the
        // number box, 4531 leaves six, and NULL leaves all ten.
        server_->execute("insert into cdrhome.exg values('EXA','453'),('EXC','4531'),('EXN',NULL)");
        // Five of these seven are to be listed: cdrlog and jan2009 stay out, while janua comes in
        // although it names no month. They are created out of date order, so a sorted list is no
        // accident. Having jan09 beside JAN09 needs a server that tells table names apart by case.
        for (const char* month : {"jan09", "cdrlog", "dec08", "jan2009", "feb09", "JAN09", "janua"})
            server_->execute(std::string("create table cdr.") + month + kMonthColumns);
        // Both calls come from 453 + 1234567, the number the report test asks for. The one to
        // 214567 is absent from that report, made with the radio buttons as the window sets them,
        // so January adds one call and 2 units.
        server_->execute(
            "insert into cdr.jan09(exg,date,time,calling_id,called_id,duration,units) values"
            "('EXA','2009-01-05','10:00:00','4531234567','0114567890',60,2),"
            "('EXA','2009-01-06','10:00:00','4531234567','214567',30,1)");
        server_->execute(
            "insert into cdr.feb09(exg,date,time,calling_id,called_id,duration,units) values"
            "('EXA','2009-02-01','08:00:00','4531234567','0225566',120,3)");
    }
    // The window goes first, while what the base class set up is still there. If the window is
    // already gone the pointer is null, which delete accepts.
    void TearDown() override {
        delete window_.data();
        qunsetenv("TEVRA_NO_DESKTOP_OPEN");
        DatabaseWindowTest::TearDown();
    }

    // A QPointer does not own its object, so TearDown has to free the window. A second call in one
    // test would lose track of the first window.
    void open() {
        window_ = new mdiCDRSEL();
        window_->show();
    }
    template <class T>
    T* control(const char* name) const {
        return child<T>(window_, name);
    }
    QTreeWidget* months() const { return control<QTreeWidget>("ListView1"); }
    QStringList monthNames() const {
        QStringList names;
        for (int row = 0; row < months()->topLevelItemCount(); ++row) names << months()->topLevelItem(row)->text(0);
        return names;
    }
    // Matches case exactly, so "jan09" leaves JAN09 alone. A name that is not listed ticks nothing
    // and raises no failure here.
    void tick(const QString& month) {
        for (int row = 0; row < months()->topLevelItemCount(); ++row) {
            if (months()->topLevelItem(row)->text(0) == month)
                months()->topLevelItem(row)->setCheckState(0, Qt::Checked);
        }
    }
    void getCdr() {
        // wait() counts only signals that arrive after it starts, so runFinished has to come from
        // the event loop once click() has returned, for a refused request as well as for a real
        // run.
        QSignalSpy finished(window_.data(), &mdiCDRSEL::runFinished);
        control<QPushButton>("Command1")->click();
        // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
        ASSERT_TRUE(finished.wait(20000));
    }
    // A file that cannot be opened reads as an empty string. Without the Text flag the CR LF line
    // ends stay as written and can be compared.
    QString report(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Turns null by itself when the window is destroyed elsewhere, so TearDown cannot delete it
    // twice.
    QPointer<mdiCDRSEL> window_;
};

TEST_F(CdrselWindowTest, ListsMonthTablesByYearAndMonthAndTheExchanges) {
    open();
    EXPECT_EQ(window_->windowTitle(), "Select CDR");
    QStringList names = monthNames();
    ASSERT_EQ(names.size(), 5) << names.join(",").toStdString();
    EXPECT_EQ(names[0], "janua");
    // The year counts before the month: December 2008 precedes January 2009.
    EXPECT_EQ(names[1], "dec08");
    // The two names stand for the same month, so either order is accepted: the set takes rows 2
    // and 3, the end of the range being exclusive.
    EXPECT_EQ(QSet<QString>(names.begin() + 2, names.begin() + 4), QSet<QString>({"jan09", "JAN09"}));
    EXPECT_EQ(names[4], "feb09");
    for (int row = 0; row < months()->topLevelItemCount(); ++row)
        EXPECT_EQ(months()->topLevelItem(row)->checkState(0), Qt::Unchecked);

    auto* exchanges = control<QComboBox>("Combo1");
    ASSERT_EQ(exchanges->count(), 3);
    EXPECT_EQ(exchanges->currentText(), "EXA - 453");
    EXPECT_EQ(control<QLineEdit>("Text3")->text(), "453");
    EXPECT_EQ(control<QLineEdit>("Text1")->maxLength(), 7);
    // Choosing another exchange is enough to renew both the area code and the limit, here 10 - 4 =
    // 6.
    exchanges->setCurrentIndex(1);
    EXPECT_EQ(control<QLineEdit>("Text3")->text(), "4531");
    EXPECT_EQ(control<QLineEdit>("Text1")->maxLength(), 6);
    // An exchange without an area code takes all ten digits in the number box.
    exchanges->setCurrentIndex(2);
    EXPECT_EQ(control<QLineEdit>("Text3")->text(), "");
    QTest::keyClicks(control<QLineEdit>("Text1"), "1234567890");
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), "1234567890");
    EXPECT_TRUE(control<QRadioButton>("Option2")->isChecked());
    EXPECT_EQ(control<QLineEdit>("Text2")->text(), QDir(work_.path()).filePath("cdr.txt"))
        << "the report's real path, not the drive it stands for";
}

TEST_F(CdrselWindowTest, NumberBoxKeepsDigitsWithoutLeadingZeros) {
    open();
    auto* number = control<QLineEdit>("Text1");
    // EXA is the exchange on opening, so the limit is seven: the third case loses its 8 and 9. In
    // the second, the letter, dot and minus are dropped and the digits around them close up.
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"00123", "123"}, {"12a.-3", "123"}, {"123456789", "1234567"}};
    for (const Case& c : cases) {
        number->clear();
        QTest::keyClicks(number, c.typed);
        EXPECT_EQ(number->text(), c.kept) << c.typed;
    }
}

TEST_F(CdrselWindowTest, GetCdrRefusesAWrongNumberAndNoMonth) {
    open();
    // Six digits where EXA needs seven, with a month ticked, so the number is the one thing wrong.
    control<QLineEdit>("Text1")->setText("123456");
    tick("jan09");
    getCdr();
    // Now the number is right and the months are cleared, which leaves the missing month as the
    // sole reason to refuse.
    control<QLineEdit>("Text1")->setText("1234567");
    for (int row = 0; row < months()->topLevelItemCount(); ++row)
        months()->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
    getCdr();
    // Seven digits typed for EXA, then EXC (4531) chosen: the number is not cut down to
    // another subscriber's six digits.
    tick("jan09");
    control<QComboBox>("Combo1")->setCurrentIndex(1);
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), "1234567");
    getCdr();
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(messages_.messages.size(), 3u);
    EXPECT_EQ(messages_.messages[0].text, "Give Correct Directory Number");
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(messages_.messages[1].text, "Please Select atleast One Month");
    EXPECT_EQ(messages_.messages[1].title, "Quirnel");
    EXPECT_EQ(messages_.messages[2].text, "Give Correct Directory Number");
    EXPECT_FALSE(QFile::exists(QDir(work_.path()).filePath("cdr.txt")));
}

TEST_F(CdrselWindowTest, GetCdrWritesTheChosenMonthsAndNamesAMissingOne) {
    open();
    control<QLineEdit>("Text1")->setText("1234567");
    const QString path = QDir(work_.path()).filePath("number.txt");
    control<QLineEdit>("Text2")->setText(path);
    // Ticked in the order February, January, December; the report has to come out by date all the
    // same.
    tick("feb09");
    tick("jan09");
    tick("dec08");
    // Dropped after the window has listed it, so the month is still ticked when its table is gone.
    // The run must note that in the report and carry on with the other two.
    server_->execute("drop table cdr.dec08");
    getCdr();

    const QString rule(63, '-');
    // Dates turn from 2009-01-05 into 05-01-2009, and the units add up as 2 + 3 = 5. The missing
    // month keeps its place in the order but counts as no call.
    EXPECT_EQ(report(path), "   CDR DETAILS OF NUMBER : 1234567          EXCHANGE : EXA \r\n" + rule + "\r\n\r\n" +
                                "   dec08 : Data Not Available for the Specified Period\r\n"
                                "   05-01-2009 10:00:00 0114567890           60       2\r\n"
                                "   01-02-2009 08:00:00 0225566             120       3\r\n"
                                "\r\n" +
                                rule + "\r\n\r\n   Total Calls = 2\r\n   Total Units = 5\r\n");
    // The viewer is switched off, as on a desktop without a launcher: the window says
    // where the listing is.
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages_.messages[0].text, fileNotShownText("The listing", path));
    EXPECT_EQ(messages_.messages[1].icon, MessageIcon::Critical);
    EXPECT_EQ(messages_.messages[1].text, "Data Not Available for the Specified Period: dec08");
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

// A listing held on the server (its month table locked by another writer) shows a busy
// bar, the time taken and Stop; Stop ends it and says "Stopped", with no error box.
TEST_F(CdrselWindowTest, AListingHeldOnTheServerShowsItsProgressAndStops) {
    open();
    control<QLineEdit>("Text1")->setText("1234567");
    control<QLineEdit>("Text2")->setText(QDir(work_.path()).filePath("number.txt"));
    tick("jan09");
    // Taken on the fixture's connection, so the window's query, which runs on another one, has to
    // wait.
    server_->execute("lock tables cdr.jan09 write");
    QSignalSpy finished(window_.data(), &mdiCDRSEL::runFinished);
    control<QPushButton>("Command1")->click();
    EXPECT_TRUE(control<QWidget>("runProgress")->isVisible());
    EXPECT_EQ(control<QProgressBar>("runBar")->maximum(), 0) << "a busy bar";
    EXPECT_FALSE(control<QLabel>("runElapsed")->text().isEmpty());
    // Time for the query to reach the server. Without the lock so short a listing could be over by
    // now, and running() would be false.
    QTest::qWait(200);
    ASSERT_TRUE(window_->running()) << "held by the lock";
    control<QPushButton>("runStop")->click();
    // Kept in a variable so that the tables are unlocked before the ASSERT, which on failure would
    // leave the test with the lock still held.
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended) << "Stop ends the listing that waits";
    EXPECT_EQ(control<QLabel>("runState")->text(), "Stopped");
    EXPECT_TRUE(messages_.messages.empty()) << messages_.texts().join('|').toStdString();
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

// Opened again while its listing is held on the server, Select CDR shows that run: its
// bar, its time and its Stop.
TEST_F(CdrselWindowTest, OpenedAgainDuringItsListingItShowsItsProgressAndStop) {
    auto shown = tevra::test::shownMainWindow(true);
    tevra::ui::MainWindow& main = *shown;
    window_ = qobject_cast<mdiCDRSEL*>(main.ShowForm(QStringLiteral("mdiCDRSEL")));
    ASSERT_NE(window_, nullptr);
    // A second pointer to the same window, to compare with what the main window hands out later.
    QPointer<mdiCDRSEL> running = window_;
    control<QLineEdit>("Text1")->setText("1234567");
    control<QLineEdit>("Text2")->setText(QDir(work_.path()).filePath("number.txt"));
    tick("jan09");
    server_->execute("lock tables cdr.jan09 write");
    QSignalSpy finished(running.data(), &mdiCDRSEL::runFinished);
    control<QPushButton>("Command1")->click();
    QTest::qWait(200);
    ASSERT_TRUE(running->running());
    // Showing another form hides this one without ending its run.
    main.ShowForm(QStringLiteral("mdiAbout"));
    EXPECT_FALSE(running->isVisible());
    // The same object must come back: a new window would have no link to the run on the server.
    EXPECT_EQ(main.ShowForm(QStringLiteral("mdiCDRSEL")), running.data());
    EXPECT_TRUE(control<QWidget>("runProgress")->isVisible());
    EXPECT_TRUE(control<QPushButton>("runStop")->isEnabled());
    control<QPushButton>("runStop")->click();
    const bool ended = finished.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(ended);
    EXPECT_EQ(control<QLabel>("runState")->text(), "Stopped");
    // This window came from the main window, not from open(), so TearDown is given nothing to
    // delete.
    window_ = nullptr;
}

}  // namespace
