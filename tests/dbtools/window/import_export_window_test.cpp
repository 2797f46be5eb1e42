// "Import Text File" and "Export Data" against the suite's server: the lists they open
// on, the field order, the runs on their worker, Stop, and what they say.

#include "app/window/main_window.h"
#include "dbtools/window/export_window.h"
#include "dbtools/window/field_list_box.h"
#include "dbtools/window/import_window.h"
#include "platform/work_folder.h"
#include "session/db.h"
#include "session/session.h"
#include "support/test_server.h"
#include "support/window/window_checks.h"
#include "support/window/window_test.h"
#include "ui/window_state.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

// Runs the import and export windows against a scratch database and a work folder, and compares
// the messages, the controls, the table rows and the bytes of the files. Import() and Export()
// either refuse at once with a message or start a run that goes on after the call returns and ends
// with runFinished, so the tests create a signal spy before the wait and check the outcome after
// it. The windows take their first database and table from sharedWindowState(), which therefore
// has to be set before a window is built. Later tests cut a run short through Stop, the close
// question or the window's destruction, and check what is left behind.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tevra::MessageIcon;
using tevra::session;
using tevra::sharedWindowState;
using tevra::ui::mdiET;
using tevra::ui::mdiITF;

// The name as the windows show it. In SQL it stands between backticks with its own backtick
// doubled, as in the statements of SetUp.
const char* const kTable = "it's a;b`c";

class ImportExportWindowTest : public tevra::test::DatabaseWindowTest {
protected:
    // The base class goes first, since server_ is used right after it. The three rows cover the
    // cases a file format must tell apart: NULL, an empty string, and values that fill their
    // column, such as 999999 in int(6) and ABCDEFGH in char(8).
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        for (const char* statement :
             {"drop database if exists tevra_ie", "create database tevra_ie",
              "create table tevra_ie.`it's a;b``c`(calling varchar(15), code char(8), units int(6) unsigned, day date)",
              "insert into tevra_ie.`it's a;b``c` values('4521111111','E6',12,'2009-01-05'),(NULL,'ABCDEFGH',0,NULL),"
              "('1','',999999,'2009-12-31')",
              "create table tevra_ie.another(n int)"})
            server_->execute(statement);
        // Set before a test builds its window, because the lists open on these values.
        sharedWindowState().currentDatabase = "tevra_ie";
        sharedWindowState().currentTable = kTable;
    }
    // The shared state outlives the test, so it is cleared for the next one. The base class goes
    // last, because the drop still needs server_.
    void TearDown() override {
        sharedWindowState().currentDatabase.clear();
        sharedWindowState().currentTable.clear();
        server_->execute("drop database if exists tevra_ie");
        DatabaseWindowTest::TearDown();
    }

    std::string file(const std::string& name) const { return workBytes(QString::fromStdString(name)); }
    static QStringList items(QComboBox* list) {
        QStringList names;
        for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
        return names;
    }
    // The window's controls: the file box, the lists (of its table chooser), the field
    // list, the progress bar and the CSV option of "Export Data".
    static QLineEdit* pathBox(const QWidget& window) { return child<QLineEdit>(window, "Text1"); }
    static QComboBox* databaseList(const QWidget& window) { return child<QComboBox>(window, "Combo1"); }
    static QComboBox* tableList(const QWidget& window) { return child<QComboBox>(window, "Combo2"); }
    static tevra::ui::FieldListBox& fieldList(const QWidget& window) {
        return *child<tevra::ui::FieldListBox>(window, "Frame2");
    }
    static QProgressBar* progressBar(const QWidget& window) { return child<QProgressBar>(window, "ProgressBar1"); }
    static QRadioButton* csvOption(const QWidget& window) { return child<QRadioButton>(window, "Option2"); }
    // The field list's list itself, whose current row is the selected field.
    static QListView* fieldRows(const QWidget& window) { return child<QListView>(window, "ListView1"); }
    static void selectField(const QWidget& window, int row) {
        fieldRows(window)->setCurrentIndex(fieldRows(window)->model()->index(row, 0));
    }
    // A run goes on: its button waits for its end.
    static bool running(const QWidget& window) { return !child<QPushButton>(window, "Command4")->isEnabled(); }
    // The user picks the table at `index`.
    static void pickTable(const QWidget& window, int index) {
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand after it.
        tableList(window)->setCurrentIndex(index);
        emit tableList(window)->activated(index);
    }
    // Puts order and ticks into one list that a single comparison can check, for example "day",
    // "calling", "code (unticked)".
    static QStringList fieldTexts(tevra::ui::FieldListBox& fields) {
        QStringList texts;
        for (const tevra::FieldItem& item : fields.model().fields().items())
            texts << QString::fromStdString(item.name) + (item.ticked ? "" : " (unticked)");
        return texts;
    }
};

TEST_F(ImportExportWindowTest, ListsOpenOnTheCurrentTableAndFollowThePicks) {
    mdiET window;
    EXPECT_EQ(databaseList(window)->currentText(), "tevra_ie");
    EXPECT_FALSE(items(databaseList(window)).contains("mysql"));
    EXPECT_FALSE(items(databaseList(window)).contains("information_schema"));
    // The order matters to the calls of pickTable below: index 0 is "another" and index 1 is
    // kTable.
    EXPECT_EQ(items(tableList(window)), (QStringList{"another", kTable}));
    EXPECT_EQ(tableList(window)->currentText(), kTable);
    EXPECT_EQ(fieldTexts(fieldList(window)), (QStringList{"calling", "code", "units", "day"}));
    EXPECT_EQ(pathBox(window)->text(), work_.filePath("dataexport.txt")) << "the real path of the export file";

    // With no current table the import window shows the first table's name but lists no fields
    // until a table is picked.
    sharedWindowState().currentTable.clear();
    mdiITF import;
    EXPECT_EQ(tableList(import)->currentText(), "another");
    EXPECT_TRUE(fieldTexts(fieldList(import)).isEmpty());
    pickTable(import, 1);
    EXPECT_EQ(fieldTexts(fieldList(import)), (QStringList{"calling", "code", "units", "day"}));
    pickTable(import, 0);
    EXPECT_EQ(fieldTexts(fieldList(import)), QStringList{"n"});
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(ImportExportWindowTest, ImportIntoTheChosenColumnOrder) {
    {
        // Binary mode writes CR LF as given; text mode on Windows would turn each LF into CR LF
        // again. The lines hold the day first and the number second, which is not the table's
        // order.
        std::ofstream out(work_.filePath("month.txt").toStdString(), std::ios::binary);
        out << "2009-01-05,4521111112\r\n2009-01-06,4521111113\r\n";
    }
    // Removes the rows of SetUp, so the query at the end sees imported rows alone.
    server_->execute("truncate table tevra_ie.`it's a;b``c`");
    mdiITF window;
    tevra::ui::FieldListBox& fields = fieldList(window);
    fields.model().setData(fields.model().index(1), Qt::Unchecked, Qt::CheckStateRole);  // code
    fields.model().setData(fields.model().index(2), Qt::Unchecked, Qt::CheckStateRole);  // units
    selectField(window, 3);
    // Three steps take "day" from row 3 to row 0. The selection moves along with the field, so it
    // need not be set again between steps.
    for (int up = 0; up < 3; ++up) fields.MoveUp();  // day first
    EXPECT_EQ(fieldTexts(fields), (QStringList{"day", "calling", "code (unticked)", "units (unticked)"}));
    EXPECT_EQ(fieldRows(window)->currentIndex().row(), 0);

    // The chooser stands in for the file dialog, and an empty string means it was cancelled. A
    // cancel leaves the box as it was: empty the first time, holding the chosen path the last
    // time.
    window.setFileChooser([] { return QString(); });
    window.Browse();
    EXPECT_EQ(pathBox(window)->text(), "");
    window.setFileChooser([this] { return work_.filePath("month.txt"); });
    window.Browse();
    window.setFileChooser([] { return QString(); });
    window.Browse();
    EXPECT_EQ(pathBox(window)->text(), work_.filePath("month.txt"));

    QSignalSpy ended(&window, &mdiITF::runFinished);
    window.findChild<QPushButton*>("Command4")->click();
    // Checked before the event loop runs again, so the button has to be disabled within the click
    // itself.
    EXPECT_TRUE(running(window));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(messages_.texts(), QStringList{"2 Records Imported\nLines Read as Ending in CR LF"});
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Information);
    // The unticked columns get no value from the file and come out as NULL.
    EXPECT_EQ(rows("select * from tevra_ie.`it's a;b``c` order by day"),
              "4521111112|NULL|NULL|2009-01-05\n4521111113|NULL|NULL|2009-01-06\n");
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
}

TEST_F(ImportExportWindowTest, ImportRefusalsFailuresAndTheServersWarnings) {
    mdiITF window;
    // The file box is still empty, so this is refused before the fields are looked at.
    window.Import();
    pathBox(window)->setText(work_.filePath("missing.txt"));
    for (int row = 0; row < 4; ++row)
        fieldList(window).model().setData(fieldList(window).model().index(row), Qt::Unchecked, Qt::CheckStateRole);
    // The path names a file that does not exist, yet the complaint is about the fields: they are
    // checked before the file is opened. Neither refusal starts a run, so there is nothing to wait
    // for.
    window.Import();
    EXPECT_EQ(messages_.texts(), (QStringList{"Please Select Input Text File", "Please Select the Fields to Import"}));
    EXPECT_FALSE(running(window));

    // One ticked field gets past the checks, so the missing file now fails inside the run and is
    // reported at its end.
    fieldList(window).model().setData(fieldList(window).model().index(2), Qt::Checked, Qt::CheckStateRole);
    QSignalSpy ended(&window, &mdiITF::runFinished);
    window.Import();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(messages_.messages.back().icon, MessageIcon::Critical);
    EXPECT_TRUE(messages_.messages.back().text.contains("missing.txt")) << messages_.messages.back().text.toStdString();

    {
        std::ofstream out(work_.filePath("units.txt").toStdString(), std::ios::binary);
        // The second line is no whole number for the units column. The server takes the row all
        // the same and gives a warning, hence two records and one warning.
        out << "12\r\n12x\r\n";
    }
    pathBox(window)->setText(work_.filePath("units.txt"));
    window.Import();
    // The same spy serves again, since wait() looks for a new signal and not for the one already
    // counted.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(messages_.messages.back().icon, MessageIcon::Information);
    EXPECT_TRUE(messages_.messages.back().text.startsWith(
        "2 Records Imported\nLines Read as Ending in CR LF\n1 Warning from the Server, the first: "))
        << messages_.messages.back().text.toStdString();
}

// The state line ends in how the import ended: a file that cannot be read fails, and a
// completed import shows no "0 %" on its busy bar.
TEST_F(ImportExportWindowTest, AnImportEndsSayingHowItEnded) {
    {
        std::ofstream out(work_.filePath("calls.txt").toStdString(), std::ios::binary);
        out << "4521111112\r\n";
    }
    struct Case {
        const char* name;
        const char* file;
        const char* state;
        MessageIcon icon;
    };
    const Case cases[] = {
        {"a file that cannot be read", "missing.txt", "Failed", MessageIcon::Critical},
        {"a file imported", "calls.txt", "Completed", MessageIcon::Information},
    };
    mdiITF window;
    // Leaves just the first field ticked, to match the single column of calls.txt.
    for (int row = 1; row < 4; ++row)
        fieldList(window).model().setData(fieldList(window).model().index(row), Qt::Unchecked, Qt::CheckStateRole);
    // One window runs both cases, the failure first, so "Completed" also shows that the earlier
    // "Failed" does not stick.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pathBox(window)->setText(work_.filePath(c.file));
        QSignalSpy ended(&window, &mdiITF::runFinished);
        window.Import();
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_EQ(messages_.messages.back().icon, c.icon) << messages_.messages.back().text.toStdString();
        EXPECT_EQ(child<QLabel>(window, "runState")->text(), c.state);
        EXPECT_FALSE(child<QProgressBar>(window, "runBar")->isTextVisible()) << "no figure on a bar that had none";
    }
}

// A file whose content is in raw.raw already is imported again only on a Yes.
TEST_F(ImportExportWindowTest, ImportOfAFileImportedBeforeAsksFirst) {
    // The creates below have no "if not exists" and need these names free. The same call at the
    // end clears them for the next test.
    tevra::test::dropSystemDatabases();
    for (const char* statement : {"create database raw", "create database cdrhome",
                                  "create table raw.raw(`date` date,`time` time,`calling_id` varchar(10),"
                                  "`called_id` varchar(15),`duration` int(6),`units` int(6),`exg` varchar(8))"})
        server_->execute(statement);
    {
        std::ofstream out(work_.filePath("morvil.txt").toStdString(), std::ios::binary);
        out << "2009-01-05,10:00:00,4521111111,0123456,60,2\r\n";
    }
    sharedWindowState().currentDatabase = "raw";
    sharedWindowState().currentTable = "raw";
    mdiITF window;
    // The line in the file has six values and the table seven columns, so the last one is left
    // out.
    fieldList(window).model().setData(fieldList(window).model().index(6), Qt::Unchecked, Qt::CheckStateRole);  // exg
    pathBox(window)->setText(work_.filePath("morvil.txt"));
    QSignalSpy ended(&window, &mdiITF::runFinished);
    window.Import();
    ASSERT_TRUE(ended.wait(10000));
    // The last message is the result and not a question: the first import of a file goes through
    // unasked.
    EXPECT_EQ(messages_.texts().back(), "1 Records Imported\nLines Read as Ending in CR LF");

    // The answer has to be set before the run, because the question comes up while the test waits
    // inside wait().
    messages_.setAnswer(QMessageBox::No);
    window.Import();
    ASSERT_TRUE(ended.wait(10000));
    // The question being the last message shows that nothing more is said after a No, and
    // runFinished comes for a refused import as well.
    ASSERT_TRUE(messages_.messages.back().yesNo);
    // It says what raw.raw holds and what each answer does, and Enter answers No.
    const QString question = messages_.messages.back().text;
    for (const QString& part :
         {QStringLiteral("raw.raw already holds the 1 call of this file, imported from ") +
              work_.filePath("morvil.txt") + " on ",
          QStringLiteral("Import them a second time?"),
          QStringLiteral("Yes: imports them again; raw.raw then holds each of these calls twice."),
          QStringLiteral("No: imports nothing; raw.raw stays as it is.")})
        EXPECT_TRUE(question.contains(part)) << question.toStdString() << "\nlacks: " << part.toStdString();
    EXPECT_FALSE(question.contains("Nothing was imported.")) << "no contradiction before the question";
    // The recorder answers in place of a real box, so a box is built here from the recorded text
    // just to look at its buttons. Both Enter and Esc have to lead to No.
    const auto box = tevra::ui::makeMessageBox(&window, MessageIcon::Question, QString(), question, true);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    EXPECT_EQ(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
    EXPECT_EQ(rows("select count(*) from raw.raw"), "1\n");

    messages_.setAnswer(QMessageBox::Yes);
    window.Import();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(messages_.texts().back(), "1 Records Imported\nLines Read as Ending in CR LF");
    // One row from the first import and one from the repeat; the No in between added none.
    EXPECT_EQ(rows("select count(*) from raw.raw"), "2\n");
    tevra::test::dropSystemDatabases();
}

// An import held on the server (raw.raw locked by another writer) shows a busy bar, the
// time taken and Stop; Stop ends it with nothing imported.
TEST_F(ImportExportWindowTest, AnImportHeldOnTheServerShowsItsProgressAndStops) {
    tevra::test::dropSystemDatabases();
    for (const char* statement : {"create database raw", "create database cdrhome",
                                  "create table raw.raw(`date` date,`time` time,`calling_id` varchar(10),"
                                  "`called_id` varchar(15),`duration` int(6),`units` int(6),`exg` varchar(8))"})
        server_->execute(statement);
    {
        std::ofstream out(work_.filePath("morvil.txt").toStdString(), std::ios::binary);
        out << "2009-01-05,10:00:00,4521111111,0123456,60,2\r\n";
    }
    sharedWindowState().currentDatabase = "raw";
    sharedWindowState().currentTable = "raw";
    mdiITF window;
    // isVisible() is true only for a widget whose window is shown, so the check on the progress
    // row needs this.
    window.show();
    fieldList(window).model().setData(fieldList(window).model().index(6), Qt::Unchecked, Qt::CheckStateRole);  // exg
    pathBox(window)->setText(work_.filePath("morvil.txt"));
    // The lock belongs to the server_ connection, so the import, on another connection, has to
    // wait for it.
    server_->execute("lock tables raw.raw write");
    QSignalSpy ended(&window, &mdiITF::runFinished);
    window.Import();
    EXPECT_TRUE(child<QWidget>(window, "runProgress")->isVisible());
    // With minimum and maximum both 0, QProgressBar shows a moving bar without a percentage.
    EXPECT_EQ(child<QProgressBar>(window, "runBar")->maximum(), 0) << "a busy bar: the server gives no count";
    EXPECT_FALSE(child<QLabel>(window, "runElapsed")->text().isEmpty());
    auto* stop = child<QPushButton>(window, "runStop");
    EXPECT_TRUE(stop->isEnabled());
    // Gives the import time to reach the lock, so Stop meets one that is waiting on the server.
    QTest::qWait(200);
    stop->click();
    // The result is kept and the lock released before the ASSERT, which would otherwise leave the
    // test with the table still locked.
    const bool stopped = ended.wait(20000);
    server_->execute("unlock tables");
    ASSERT_TRUE(stopped) << "Stop ends the import that waits";
    EXPECT_TRUE(messages_.texts().back().startsWith("Import Stopped.")) << messages_.texts().back().toStdString();
    EXPECT_EQ(child<QLabel>(window, "runState")->text(), "Stopped");
    EXPECT_EQ(rows("select count(*) from raw.raw"), "0\n");
    tevra::test::dropSystemDatabases();
}

TEST_F(ImportExportWindowTest, ExportInBothFormatsByteForByte) {
    mdiET window;
    tevra::ui::FieldListBox& fields = fieldList(window);
    selectField(window, 2);
    // Two steps take "units" from row 2 to row 0, giving units, calling, code, day.
    fields.MoveUp();
    fields.MoveUp();  // units first
    pathBox(window)->setText(QStringLiteral("fixed.txt"));
    QSignalSpy ended(&window, &mdiET::runFinished);
    // Records the bar's changes, because afterwards the bar stands at 0 and would look as if it
    // had never moved.
    QSignalSpy progress(progressBar(window), &QProgressBar::valueChanged);
    window.findChild<QPushButton*>("Command4")->click();
    // A bare file name is completed to a C: path in the box, while the file itself is read back
    // from the work folder below.
    EXPECT_EQ(pathBox(window)->text(), "C:\\fixed.txt");
    EXPECT_TRUE(running(window));
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(window.findChild<QPushButton*>("Command4")->isEnabled());
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(messages_.texts(), QStringList{"3 Records Exported"});
    // Each field takes its column width plus three spaces: 6, 15, 8 and 10 wide, so 39 + 12 = 51
    // characters before CR LF. The number is set to the right and the others to the left. NULL and
    // an empty string both become blanks, so this format does not tell them apart.
    EXPECT_EQ(file("fixed.txt"),
              "    12   4521111111        E6         2009-01-05   \r\n"
              "     0                     ABCDEFGH                \r\n"
              "999999   1                            2009-12-31   \r\n");
    EXPECT_EQ(progressBar(window)->value(), 0);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 0);

    fields.model().setData(fields.model().index(3), Qt::Unchecked, Qt::CheckStateRole);
    csvOption(window)->setChecked(true);
    pathBox(window)->setText(work_.filePath("out.csv"));
    window.Export();
    ASSERT_TRUE(ended.wait(10000));
    // Here the two differ: the NULL number in the second row is written as \N, the empty code in
    // the third as nothing after its comma.
    EXPECT_EQ(file("out.csv"), "12,4521111111,E6\r\n0,\\N,ABCDEFGH\r\n999999,1,\r\n");
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);

    // Changes how a NULL is written and leaves the rest of the file alike; the shorter fields of
    // the earlier export are overwritten in the same file.
    child<QRadioButton>(window, "Option3")->setChecked(true);
    window.Export();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(file("out.csv"), "12,4521111111,E6\r\n0,NULL,ABCDEFGH\r\n999999,1,\r\n");
}

TEST_F(ImportExportWindowTest, XDuringAnExportAsksAndYesStopsIt) {
    // 100000 rows keep the export going long enough for the calls below to meet it.
    server_->execute("insert into tevra_ie.another select seq from tevra_ie.seq_1_to_100000");
    sharedWindowState().currentTable = "another";
    mdiET window;
    csvOption(window)->setChecked(true);
    QSignalSpy ended(&window, &mdiET::runFinished);
    window.Export();
    window.Export();  // a second export does not start while one runs

    messages_.setAnswer(QMessageBox::No);
    // The window may not go after either answer: No lets the export run on, and Yes only asks it
    // to stop, which takes until runFinished.
    EXPECT_FALSE(window.canHide());
    messages_.setAnswer(QMessageBox::Yes);
    EXPECT_FALSE(window.canHide());
    mdiET second;  // as after ShowForm: the first window hidden, its export still going
    // The limit of one export holds across windows. The running window ignores a second call
    // without a word, while another window says why it does not start.
    second.Export();
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_EQ(messages_.texts(),
              (QStringList{"Do you want to terminated Export", "Do you want to terminated Export",
                           "An Export is Running. Please Wait for its End", "1 Records Exported\nExport Stopped"}));
    EXPECT_TRUE(messages_.messages[0].yesNo);
    // The file agrees with the message: one record, the value 1, as a complete line.
    EXPECT_EQ(file("dataexport.txt"), "1\r\n");
    // The ignored second call started no run of its own, so there is one end to report.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(window.canHide());
}

// Stop says so at once; the stopped export keeps its bar where it stopped (not full)
// beside "Stopped", also while its message is read and after.
TEST_F(ImportExportWindowTest, StopDuringAnExportShowsStoppedWhereItStopped) {
    server_->execute("insert into tevra_ie.another select seq from tevra_ie.seq_1_to_100000");
    sharedWindowState().currentTable = "another";
    mdiET window;
    csvOption(window)->setChecked(true);
    int barAtMessage = -1;
    // Replaces the usual recorder for this test, so the bar can be read at the very moment the
    // message is up. The hook refers to local variables and is taken out again below, before they
    // go.
    tevra::ui::setMessageHook([&](MessageIcon, const QString&, const QString&, bool) {
        barAtMessage = progressBar(window)->value();
        return QMessageBox::Ok;
    });
    QSignalSpy ended(&window, &mdiET::runFinished);
    window.Export();
    // The window is never shown here, so isVisible() would be false; isVisibleTo() asks whether
    // the row would show if the window did.
    EXPECT_TRUE(child<QWidget>(window, "runProgress")->isVisibleTo(&window));
    auto* stop = child<QPushButton>(window, "runStop");
    ASSERT_TRUE(stop->isEnabled());
    stop->click();
    // Read before the event loop runs again, so the click itself has to set the text, not the
    // export when it notices the stop.
    EXPECT_EQ(child<QLabel>(window, "runState")->text(), "Stopping") << "said at once";
    ASSERT_TRUE(ended.wait(10000));
    tevra::ui::setMessageHook(nullptr);
    EXPECT_LT(barAtMessage, 100) << "a stopped export does not show a full bar";
    EXPECT_LT(progressBar(window)->value(), 100);
    EXPECT_TRUE(child<QLabel>(window, "runState")->text().startsWith("Stopped"))
        << child<QLabel>(window, "runState")->text().toStdString();
    // Fewer line ends than rows in the table show that the export really was cut short, whatever
    // the labels say.
    const std::string written = file("dataexport.txt");
    EXPECT_LT(std::count(written.begin(), written.end(), '\n'), 100000);
}

TEST_F(ImportExportWindowTest, ExportFailuresAreShownAndTheWindowIsIdleAgain) {
    mdiET window;
    // The box opens with a default path, so it has to be emptied to reach the first refusal.
    pathBox(window)->clear();
    window.Export();
    // The folder "missing" does not exist, so the file cannot be created. This is found in the run
    // and needs the wait; the empty path and the missing fields are refused before a run starts.
    pathBox(window)->setText(work_.filePath("missing/out.txt"));
    QSignalSpy ended(&window, &mdiET::runFinished);
    window.Export();
    ASSERT_TRUE(ended.wait(10000));
    for (int row = 0; row < 4; ++row)
        fieldList(window).model().setData(fieldList(window).model().index(row), Qt::Unchecked, Qt::CheckStateRole);
    window.Export();
    // One message for each of the three calls, in the order of the calls.
    ASSERT_EQ(messages_.messages.size(), 3u);
    EXPECT_EQ(messages_.messages[0].text, "Please Select Output Text File");
    EXPECT_TRUE(messages_.messages[1].text.startsWith("Cannot create ")) << messages_.messages[1].text.toStdString();
    EXPECT_EQ(messages_.messages[2].text, "Please Select the Fields to Export");
    for (const auto& message : messages_.messages) EXPECT_EQ(message.icon, MessageIcon::Critical);
    EXPECT_FALSE(running(window));
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(window.findChild<QPushButton*>("Command4")->isEnabled());
}

// Opening another tool window during an export hides the Export Data window; the
// export goes on to its end, says so, and the window goes then.
TEST_F(ImportExportWindowTest, AnUnloadedWindowFinishesItsExportFirst) {
    server_->execute("insert into tevra_ie.another select seq from tevra_ie.seq_1_to_100000");
    sharedWindowState().currentTable = "another";
    tevra::ui::MainWindow main;
    // QPointer, because the main window deletes this window later; a plain pointer would not show
    // that it has gone.
    QPointer<mdiET> window = qobject_cast<mdiET*>(main.ShowForm(QStringLiteral("mdiET")));
    ASSERT_FALSE(window.isNull());
    window->Export();
    main.ShowForm(QStringLiteral("mdiAbout"));
    // Still alive after the other window took its place: deletion is put off until the export has
    // ended.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(running(*window));
    // Waits for the deletion instead of runFinished, then finds the complete message and all
    // 100000 lines, so the export must have ended before the window went.
    QSignalSpy gone(window.data(), &QObject::destroyed);
    ASSERT_TRUE(gone.wait(10000));
    EXPECT_EQ(messages_.texts(), QStringList{"100000 Records Exported"});
    const std::string written = file("dataexport.txt");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 100000);
}

// The program closing during an export stops it with nobody left to tell that the
// file is short: the part written goes, and the next window may export again.
TEST_F(ImportExportWindowTest, AnExportCutShortByTheWindowGoingLeavesNoFile) {
    server_->execute("insert into tevra_ie.another select seq from tevra_ie.seq_1_to_100000");
    sharedWindowState().currentTable = "another";
    {
        // The inner block destroys the window in the middle of its export. No event loop runs
        // between its end and the check on the file, so the destructor itself has to see the
        // export ended and the part written removed.
        mdiET window;
        window.Export();
        ASSERT_TRUE(running(window));
    }
    EXPECT_FALSE(QFile::exists(work_.filePath("dataexport.txt")));
    EXPECT_TRUE(messages_.messages.empty()) << messages_.texts().join("|").toStdString();

    // The limit of one export at a time must have been lifted by the destruction, or this window
    // would be refused.
    mdiET next;
    QSignalSpy ended(&next, &mdiET::runFinished);
    next.Export();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(messages_.texts(), QStringList{"100000 Records Exported"});
}

TEST_F(ImportExportWindowTest, AnExportCutShortByTheWindowGoingKeepsThePreviousExport) {
    server_->execute("insert into tevra_ie.another select seq from tevra_ie.seq_1_to_100000");
    sharedWindowState().currentTable = "another";
    {
        // The block closes the file, and so writes it out, before the export starts.
        QFile previous(work_.filePath("dataexport.txt"));
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("last month's export\r\n");
    }
    {
        mdiET window;
        window.Export();
        ASSERT_TRUE(running(window));
    }
    QFile kept(work_.filePath("dataexport.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old content survives byte for byte, so an unfinished export must not write over the file
    // under its final name.
    EXPECT_EQ(kept.readAll(), QByteArray("last month's export\r\n"));
    // Hidden files are listed too, so a leftover partial file with "dataexport" in its name would
    // fail the test.
    EXPECT_EQ(QDir(work_.path()).entryList(QDir::Files | QDir::Hidden).filter("dataexport"),
              QStringList{"dataexport.txt"});
}

TEST_F(ImportExportWindowTest, TextsShowWholeFromNineToFourteenPoint) {
    for (int points : {9, 12, 14}) {
        // Declared before the windows, so they are built with this font and destroyed before the
        // font object.
        tevra::test::InterfaceFont font(points);
        mdiET exportWindow;
        mdiITF importWindow;
        for (QWidget* window : {static_cast<QWidget*>(&exportWindow), static_cast<QWidget*>(&importWindow)}) {
            // Texts can be measured against their widgets only once the layout has given these
            // their sizes.
            tevra::test::showAndSettle(*window);
            // Compared with an empty list instead of asking empty(), so a failure prints the texts
            // that are cut off.
            EXPECT_EQ(tevra::test::clippedTexts(*window), std::vector<std::string>())
                << window->objectName().toStdString() << " at " << points << " point";
        }
    }
}

}  // namespace
