// The "Morvil Oven" window driven as a user would: files dropped on the list, keys,
// "Extract Data", "Stop" and the message boxes answered by the test.

#include "extraction/window/morvil_window.h"
#include "app/window/main_window.h"
#include "platform/work_folder.h"
#include "support/window/window_test.h"
#include "ui/message_box.h"
#include "ui/run_progress.h"
#include "ui/show_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// Sits in the global namespace, like QString itself, because gtest looks for PrintTo by the
// argument's namespace. With it, a failed comparison shows quoted text instead of a list of QChar
// elements.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tevra::MessageIcon;
using tevra::ui::mdiMorvil;

// One message box as the hook received it. The boxes are kept in the order they were raised, so
// tests can check the first, the last or the count.
struct Shown {
    tevra::MessageIcon icon;
    QString title;
    QString text;
};

// Answers every message box: Yes/No boxes through `answerQuestion`, which may also
// act on the window while the run waits; `onShown` runs as each box is shown.
class MessageDesk {
public:
    MessageDesk() {
        tevra::ui::setMessageHook([this](MessageIcon icon, const QString& title, const QString& text, bool yesNo) {
            shown.push_back({icon, title, text});
            if (onShown) onShown();
            if (yesNo) return answerQuestion ? answerQuestion() : QMessageBox::No;
            return QMessageBox::Ok;
        });
    }
    ~MessageDesk() { tevra::ui::setMessageHook(nullptr); }

    std::vector<Shown> shown;
    std::function<void()> onShown;
    std::function<QMessageBox::StandardButton()> answerQuestion;
};

// Runs `act` each time the window takes in a message of its run: status panel 1 counts
// them and its tooltip names the last. The run waits there until the window has it, so
// `act` finds the run at the file the message is about.
class RunMessageWatch : public QObject {
public:
    RunMessageWatch(QWidget* window, std::function<void()> act) : act_(std::move(act)) {
        tevra::test::child<QLabel>(window, "panel1")->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* panel, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange && !static_cast<QWidget*>(panel)->toolTip().isEmpty()) act_();
        return false;
    }

private:
    std::function<void()> act_;
};

// A 5ESS record: text columns, calling number at 10, called number at 20, date at 44,
// time at 50, duration HHMMSS at 56, units at 63.
QByteArray fiveEssRecord(const char* calling, const char* called) {
    // The widths make the offsets: 9 + 10 + 24 = 43 bytes come before the date, which puts it at
    // column 44 counted from 1. The lone blank is column 62, between duration and units.
    // leftJustified pads but does not cut, so a number longer than its column would shift every
    // later field.
    QByteArray record = QByteArray("ABCDEFGHI") + QByteArray(calling).leftJustified(10, ' ') +
                        QByteArray(called).leftJustified(24, ' ') + "090131" + "101500" + "000130" + " " + "000003";
    // The fields end at byte 68; blanks fill the rest up to 127, so records appended one after
    // another start at multiples of 127.
    return record.leftJustified(127, ' ');
}

// A 34-byte C-DOT call record: calling digits 4521A3 (A reads as 0), time 09:05:07,
// called number 9876543210, 1500 ms, 7 units.
QByteArray cdotRecord() {
    QByteArray record(34, '\0');
    // Each pair is a position counted from 1 and the byte to put there. Digits are packed two to a
    // byte, high half first: 0x45, 0x21, 0xA3 read 4521A3. The duration is a big-endian pair,
    // 0x05DC = 1500.
    const unsigned char fields[][2] = {{1, 1},     {3, 0x45},  {4, 0x21},  {5, 0xA3},  {6, 0xFF},  {7, 9},
                                       {8, 5},     {9, 7},     {11, 0x98}, {12, 0x76}, {13, 0x54}, {14, 0x32},
                                       {15, 0x10}, {23, 0x05}, {24, 0xDC}, {28, 7}};
    for (const auto& field : fields) record[field[0] - 1] = static_cast<char>(field[1]);
    // The ten called digits fill positions 11 to 15; the five bytes after them hold 0xFF, and the
    // expected output has just those ten digits.
    for (int position = 16; position <= 20; ++position) record[position - 1] = static_cast<char>(0xFF);
    return record;
}

class MorvilWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Comes before the window is made, because the default output path the window shows lies
        // in the work folder.
        tevra::setWorkFolder(dir_.path().toStdString());
        window_ = new mdiMorvil;
        window_->show();
    }
    void TearDown() override {
        // The pointer is null when the window has already gone by itself, and deleting null does
        // nothing. The window goes while the desk and the folder still exist.
        delete window_.data();
        tevra::setWorkFolder({});
    }

    // Replaces a file of the same name. A name may hold a subfolder, which must exist already. The
    // bytes are on disk on return, because QFile closes when it goes out of scope.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString fiveEssFile(const QString& name, int records) {
        QByteArray bytes;
        for (int i = 0; i < records; ++i) bytes += fiveEssRecord("4521234567", "0114567890");
        return writeFile(name, bytes);
    }

    // Looked up through `window_` at each call, so the helpers follow when a test puts another
    // window there.
    QTreeView* list() const { return window_->findChild<QTreeView*>("ListView1"); }
    QPushButton* command1() const { return window_->findChild<QPushButton*>("Command1"); }
    int rows() const { return list()->model()->rowCount(); }
    // Displayed texts from top to bottom. Column 0 is the path, 1 the running number, 2 the
    // detected type and 3 the size.
    QStringList column(int c) const {
        QStringList texts;
        for (int row = 0; row < rows(); ++row) texts << list()->model()->index(row, c).data().toString();
        return texts;
    }
    void select(int row) {
        // Select without Clear adds to what is selected, so two calls leave two rows selected.
        // Rows widens the selection to the whole row, which selectedRows() needs to count it.
        list()->selectionModel()->select(list()->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool nothingSelected() const { return list()->selectionModel()->selectedRows().isEmpty(); }

    // Plays the enter, move and drop events a real drag would send, in that order. They go to the
    // viewport, since that is the widget of a scrolling view that receives drags.
    void drop(const QStringList& paths) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &move);
        QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &event);
        // No QDrag takes ownership of the data here. sendEvent returns after the event is handled,
        // so the data can go once the drop is done.
        delete mime;
    }
    void pressDelete(Qt::KeyboardModifiers modifiers) { QTest::keyClick(list(), Qt::Key_Delete, modifiers); }

    // Extract and wait for the closing report.
    void extract() {
        // wait() counts just the signals that arrive while it waits, so this needs a run that
        // finishes after click() has returned. For a click that starts no run, use the button
        // directly. A failed ASSERT leaves this helper but not the test that called it.
        QSignalSpy finished(window_.data(), &mdiMorvil::runFinished);
        command1()->click();
        ASSERT_TRUE(finished.wait(20000));
    }
    QString logText() const {
        QFile log(dir_.filePath("morvil.log"));
        // A missing log reads as empty text, so a test that looks for a line in it fails in the
        // ordinary way.
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }
    QStringList reports() const {
        QStringList texts;
        for (const Shown& m : desk_.shown)
            if (m.title.endsWith("Morvil Report")) texts << m.text;
        return texts;
    }

    // The first box shown with exactly this text.
    const Shown* shownWithText(const QString& text) const {
        for (const Shown& m : desk_.shown)
            if (m.text == text) return &m;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the message hook is removed before the
    // folder is deleted.
    QTemporaryDir dir_;
    MessageDesk desk_;
    QPointer<mdiMorvil> window_;
};

TEST_F(MorvilWindowTest, OpensWithTheDefaults) {
    EXPECT_EQ(window_->windowTitle(), "Morvil Oven");
    const QFont titleFont = tevra::test::child<QLabel>(window_, "lblTitle")->font();
    // family() gives back the name that was asked for, so this holds on machines without that
    // font.
    EXPECT_EQ(titleFont.family(), "MS Sans Serif");
    EXPECT_EQ(titleFont.pointSize(), 18);
    EXPECT_EQ(window_->findChild<QLineEdit*>("Text1")->text(), dir_.filePath("morvil.txt"));
    EXPECT_EQ(window_->findChild<QLineEdit*>("Text2")->text(), "452");
    EXPECT_EQ(window_->findChild<QLineEdit*>("Text2")->maxLength(), 4);
    EXPECT_TRUE(window_->findChild<QCheckBox*>("chkLAC")->isChecked());
    EXPECT_TRUE(window_->findChild<QCheckBox*>("chkTransitFilter")->isChecked());
    EXPECT_EQ(command1()->text(), "Extract Data");
    const QString thisYear = QString::number(QDate::currentDate().year());
    for (const char* name : {"Combo1", "Combo2"}) {
        auto* years = window_->findChild<QComboBox*>(name);
        EXPECT_EQ(years->itemText(0), "2000") << name;
        EXPECT_GE(years->count(), 11) << name;
        EXPECT_EQ(years->currentText(), thisYear) << name;
    }
}

TEST_F(MorvilWindowTest, DropAddsNewFilesRenumbersAndNamesTheDuplicate) {
    const QString a = writeFile("a.bin", QByteArray(1536, '\0'));
    const QString b = writeFile("b.bin", QByteArray(2560, '\0'));
    const QString c = writeFile("c.bin", QByteArray(400, '\0'));
    drop({a});
    // The duplicate stands between two new files: it must neither stop c from being added nor
    // leave a gap in the numbers.
    drop({b, a, c});

    EXPECT_EQ(column(0), QStringList({a, b, c}));
    EXPECT_EQ(column(1), QStringList({"1", "2", "3"}));
    // Exact halves go to the even number: 1536 bytes is 1.5 and shows 2 KB, while 2560 is 2.5 and
    // also shows 2 KB. 400 bytes is about 0.4 and shows 0 KB.
    EXPECT_EQ(column(3), QStringList({"2 KB", "2 KB", "0 KB"}));
    ASSERT_EQ(desk_.shown.size(), 1u);
    EXPECT_EQ(desk_.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(desk_.shown[0].title, "Tevra");
    EXPECT_EQ(desk_.shown[0].text, "The Following files Already Exists \r\n\r\n" + a);
}

TEST_F(MorvilWindowTest, ListShowsTheDetectedTypeAndPathsCompareCaseSensitively) {
    const QString upper = fiveEssFile("CALLS.DAT", 3);
    // Needs a file system that tells case apart; elsewhere this write would replace the first
    // file.
    const QString lower = writeFile("calls.dat", QByteArray(400, '\0'));
    drop({upper, lower});
    EXPECT_EQ(column(0), QStringList({upper, lower}));
    EXPECT_EQ(column(2), QStringList({"5ESS", "CDOT"}));
    EXPECT_TRUE(desk_.shown.empty());
}

TEST_F(MorvilWindowTest, FolderOrUnreadableEntryEndsTheDropQuietly) {
    struct Case {
        const char* name;
        QString stopper;
    };
    const QString missing = dir_.filePath("missing.bin");
    QTemporaryDir folder;
    const Case cases[] = {{"folder", folder.path()}, {"missing file", missing}};
    for (const Case& c : cases) {
        // Empties the list left by the case before, so both cases start alike.
        pressDelete(Qt::ShiftModifier);
        desk_.shown.clear();
        const QString first = writeFile("first.bin", QByteArray(10, '\0'));
        const QString after = writeFile("after.bin", QByteArray(10, '\0'));
        drop({first});
        // `first` is a duplicate by now, yet no message may name it, and `after` must not be
        // added: the stopper ends the whole drop, including its closing report.
        drop({first, c.stopper, after});
        EXPECT_EQ(column(0), QStringList({first})) << c.name;
        EXPECT_TRUE(desk_.shown.empty()) << c.name;
    }
}

TEST_F(MorvilWindowTest, DeleteRemovesSelectedRowsAndShiftDeleteClears) {
    QStringList paths;
    for (const char* name : {"1.bin", "2.bin", "3.bin", "4.bin"}) paths << writeFile(name, QByteArray(10, '\0'));
    drop(paths);
    select(0);
    select(2);

    // Delete with Ctrl must change nothing, the selection included, since the plain Delete that
    // follows relies on rows 0 and 2 still being selected.
    pressDelete(Qt::ControlModifier);
    EXPECT_EQ(rows(), 4);
    pressDelete(Qt::NoModifier);
    EXPECT_EQ(column(0), QStringList({paths[1], paths[3]}));
    EXPECT_EQ(column(1), QStringList({"1", "2"}));
    pressDelete(Qt::ShiftModifier);
    EXPECT_EQ(rows(), 0);
}

// The ledger lives in the work folder: a copy under another name is named after the
// first run's file, and with "Skip Files Extracted Before" ticked it is left out.
TEST_F(MorvilWindowTest, AFileExtractedBeforeIsListedOnceAndSkippedWhenTheBoxIsTicked) {
    const QString first = fiveEssFile("first.dat", 3);
    drop({first});
    extract();
    EXPECT_EQ(reports(), QStringList({"3 Records Written"}));
    const QString again = dir_.filePath("again.dat");
    ASSERT_TRUE(QFile::copy(first, again));
    pressDelete(Qt::ShiftModifier);
    drop({again});
    auto* skip = window_->findChild<QCheckBox*>("chkSkipExtracted");
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->text(), "Skip Files Extracted Before");
    EXPECT_FALSE(skip->isChecked());
    extract();
    EXPECT_EQ(reports(), QStringList({"3 Records Written", "3 Records Written"}));
    int lists = 0;
    for (const Shown& m : desk_.shown)
        lists += m.text.startsWith("The following files were extracted before") &&
                 m.text.contains(again + "  (as " + first + " on ");
    EXPECT_EQ(lists, 1);
    skip->setChecked(true);
    extract();
    // Every file was skipped: the output of the run that extracted it stays.
    EXPECT_EQ(reports().last(),
              "0 Records Written\n1 File Skipped  -  Extracted Before\nNo file was decoded: the "
              "output file " +
                  dir_.filePath("morvil.txt") + " is left as it was.");
    EXPECT_TRUE(logText().contains("File " + again + " Skipped  -  Extracted Before as " + first));
}

// A zip archive dropped on the list gives a row for each member, named ARCHIVE:MEMBER
// and typed by its uncompressed bytes; the run decodes them as plain files.
TEST_F(MorvilWindowTest, ACompressedFileGivesARowForEachMember) {
    const QString first = fiveEssFile("first.dat", 3);
    const QString second = fiveEssFile("second.dat", 2);
    const QString zip = dir_.filePath("month.zip");
    ASSERT_EQ(QProcess::execute("zip", {"-q", "-j", zip, first, second}), 0);
    drop({zip});
    EXPECT_EQ(column(0), QStringList({zip + ":first.dat", zip + ":second.dat"}));
    EXPECT_EQ(column(2), QStringList({"5ESS", "5ESS"}));
    extract();
    EXPECT_EQ(reports(), QStringList({"5 Records Written"}));
    EXPECT_TRUE(logText().contains("3\tRecords Written from 5ESS File " + zip + ":first.dat"));
}

// Thirteen files extracted before under long names: the list scrolls in the box's
// details area, and the box with its OK fits a 600-pixel screen at 12 point.
TEST_F(MorvilWindowTest, ALongListOfFilesExtractedBeforeScrollsInsideABoxThatFits) {
    QStringList firsts;
    for (int i = 0; i < 13; ++i) {
        QByteArray bytes;
        for (int r = 0; r <= i + 1; ++r) bytes += fiveEssRecord("4521234567", "0114567890");
        firsts << writeFile(QStringLiteral("first-%1.dat").arg(i), bytes);
    }
    drop(firsts);
    extract();
    pressDelete(Qt::ShiftModifier);
    QStringList again;
    for (int i = 0; i < 13; ++i) {
        again << dir_.filePath(QStringLiteral("EWSD-exchange-of-the-north-%1-collected-again-2009-01-31.dat").arg(i));
        ASSERT_TRUE(QFile::copy(firsts[i], again.last()));
    }
    drop(again);
    extract();
    QString list;
    for (const Shown& m : desk_.shown)
        if (m.text.startsWith("The following files were extracted before")) list = m.text;
    ASSERT_FALSE(list.isEmpty());

    const QFont font = QApplication::font();
    QFont large = font;
    large.setPointSize(12);
    QApplication::setFont(large);
    const auto box = tevra::ui::makeMessageBox(window_, MessageIcon::Information, "Tevra", list, false);
    box->show();
    QApplication::processEvents();
    const auto* details = box->findChild<QPlainTextEdit*>("details");
    const QSize size = box->size();
    const QString head = box->text();
    const QString listed = details != nullptr ? details->toPlainText() : QString();
    box->hide();
    QApplication::setFont(font);
    ASSERT_NE(details, nullptr) << "the list goes into a details area";
    EXPECT_LE(size.height(), 600);
    EXPECT_LE(size.width(), 1024);
    EXPECT_EQ(head, "The following files were extracted before");
    for (const QString& path : again) EXPECT_TRUE(listed.contains(path)) << path.toStdString();
}

// The output file box shows its whole path at 9 to 14 point, from its start.
TEST_F(MorvilWindowTest, TheOutputFileBoxShowsItsWholePath) {
    const QFont before = QApplication::font();
    for (int points : {9, 12, 14}) {
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        mdiMorvil window;
        window.show();
        QApplication::processEvents();
        auto* box = window.findChild<QLineEdit*>("Text1");
        ASSERT_NE(box, nullptr);
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text())) << points << " pt";
        EXPECT_EQ(box->cursorPosition(), 0) << "the start of the path in view";
    }
    QApplication::setFont(before);
}

TEST_F(MorvilWindowTest, ExtractWithAnEmptyListDoesNothing) {
    command1()->click();
    EXPECT_FALSE(window_->running());
    EXPECT_TRUE(desk_.shown.empty());
    EXPECT_FALSE(QFile::exists(dir_.filePath("morvil.log")));
    EXPECT_FALSE(QFile::exists(dir_.filePath("morvil.txt")));
}

// The code prefix goes into every C-DOT calling number: anything but digits is refused
// with a message before the run starts.
TEST_F(MorvilWindowTest, ACodePrefixOfOtherThanDigitsIsRefusedBeforeTheRun) {
    drop({fiveEssFile("one.dat", 3)});
    // The prefix is refused although the one listed file is 5ESS, so the check does not depend on
    // the types in the list. A comma would also split the calling number in two in the output.
    window_->findChild<QLineEdit*>("Text2")->setText("4,");
    // Clicked directly, because no run starts and extract() would wait for its end in vain.
    command1()->click();
    EXPECT_FALSE(window_->running());
    ASSERT_EQ(desk_.shown.size(), 1u);
    EXPECT_EQ(desk_.shown[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(desk_.shown[0].text.contains("Code Prefix for CDOT")) << desk_.shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(dir_.filePath("morvil.txt")));
    EXPECT_EQ(command1()->text(), "Extract Data");
}

TEST_F(MorvilWindowTest, RunWritesTheRecordsAndReportsTheCount) {
    // Two readable files give 3 + 2 = 5 lines; the third, of a type nobody detects, adds a log
    // line and no records.
    drop({fiveEssFile("one.dat", 3), fiveEssFile("two.dat", 2), writeFile("other.bin", QByteArray(3000, '\x03'))});
    extract();

    EXPECT_EQ(reports(), QStringList({"5 Records Written"}));
    QFile output(dir_.filePath("morvil.txt"));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    const QByteArray text = output.readAll();
    EXPECT_EQ(text.count("\r\n"), 5);
    // The record's 090131 and 101500 become the date and time, and its duration 000130, one minute
    // thirty, becomes 90 seconds.
    EXPECT_TRUE(text.startsWith("2009-01-31,10:15:00,4521234567,0114567890,90,3\r\n")) << text.toStdString();
    EXPECT_TRUE(logText().contains("Skipped  -  File Type Unknown"));
    EXPECT_EQ(command1()->text(), "Extract Data");
    EXPECT_TRUE(tevra::test::child<QLabel>(window_, "panel2")->text().isEmpty());
    EXPECT_TRUE(nothingSelected());
}

// Listed files gone by the time of the run hold no file up: no box comes before every
// file has been decoded (the log, put in place at the run's end, is there at every box),
// the window counts the messages in its status line meanwhile, and they come once, in one
// box after the report; a long list scrolls in its details area.
TEST_F(MorvilWindowTest, FilesGoneAreSaidOnceAtTheEndWithoutHoldingTheRun) {
    struct Case {
        const char* name;
        int gone;
        const char* counted;  // status panel 1 while the report is shown
    };
    const Case cases[] = {{"one file gone", 1, "1 Message"}, {"thirteen files gone", 13, "13 Messages"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressDelete(Qt::ShiftModifier);
        desk_.shown.clear();
        QFile::remove(dir_.filePath("morvil.log"));
        const QString prefix = QString::number(c.gone);
        const QString first = fiveEssFile(prefix + "-first.dat", 3);
        QStringList gone;
        for (int i = 0; i < c.gone; ++i) gone << fiveEssFile(prefix + QStringLiteral("-gone-%1.dat").arg(i), 2);
        const QString last = fiveEssFile(prefix + "-last.dat", 2);
        drop(QStringList{first} + gone + QStringList{last});
        for (const QString& path : gone) QFile::remove(path);
        std::vector<bool> runEnded;
        QStringList counted;
        desk_.onShown = [&] {
            runEnded.push_back(logText().contains("Oven Stopped"));
            counted << tevra::test::child<QLabel>(window_, "panel1")->text();
        };
        extract();
        desk_.onShown = nullptr;

        ASSERT_FALSE(runEnded.empty());
        for (std::size_t i = 0; i < runEnded.size(); ++i)
            EXPECT_TRUE(runEnded[i]) << "box " << i << " came during the run: " << desk_.shown[i].text.toStdString();
        EXPECT_TRUE(logText().contains("2\tRecords Written from 5ESS File " + last));
        const Shown* report = shownWithText("5 Records Written");
        ASSERT_NE(report, nullptr);
        std::vector<std::size_t> naming;
        for (std::size_t i = 0; i < desk_.shown.size(); ++i)
            if (desk_.shown[i].text.contains(gone.front())) naming.push_back(i);
        ASSERT_EQ(naming.size(), 1u) << "said once";
        const Shown& said = desk_.shown[naming.front()];
        EXPECT_GT(&said, report) << "after the report";
        EXPECT_EQ(said.icon, MessageIcon::Critical);
        for (const QString& path : gone) EXPECT_TRUE(said.text.contains(path)) << path.toStdString();
        EXPECT_EQ(counted[static_cast<int>(report - desk_.shown.data())], c.counted);
        EXPECT_TRUE(tevra::test::child<QLabel>(window_, "panel1")->text().isEmpty()) << "cleared once shown";

        const auto box = tevra::ui::makeMessageBox(window_, said.icon, said.title, said.text, false);
        box->show();
        QApplication::processEvents();
        const bool scrolls = box->findChild<QPlainTextEdit*>("details") != nullptr;
        const int height = box->height();
        box->hide();
        EXPECT_EQ(scrolls, c.gone > 1) << "a long list in a details area";
        EXPECT_LE(height, 600);
    }
}

// With the viewer switched off, as on a desktop without a launcher, "View Log File"
// says where the log is, or that no run has written it yet.
TEST_F(MorvilWindowTest, ViewLogFileSaysWhereTheLogIs) {
    auto* viewLog = window_->findChild<QPushButton*>("Command3");
    const QString log = dir_.filePath("morvil.log");
    viewLog->click();
    // Written by hand, so the second click finds a log without a run having taken place.
    writeFile("morvil.log", "2009-01-31  10:00:00        Starting Oven\r\n");
    viewLog->click();
    ASSERT_EQ(desk_.shown.size(), 2u);
    EXPECT_EQ(desk_.shown[0].text, "The log file " + log + " does not exist yet.");
    EXPECT_EQ(desk_.shown[1].text, tevra::ui::fileNotShownText("The log file", log));
    EXPECT_EQ(desk_.shown[1].icon, MessageIcon::Information);
}

// A listed file that has gone by the time of the run makes its decoder report an
// error; the run waits until the window has taken that message in, which is where these
// tests press the buttons (RunMessageWatch).
class MorvilRunningTest : public MorvilWindowTest {
protected:
    void listGoneThenPresent() {
        const QString gone = fiveEssFile("gone.dat", 2);
        present_ = fiveEssFile("present.dat", 4);
        drop({gone, present_});
        // Removed only after the drop, because the list needs the contents to detect the type.
        // Standing first, it raises its error before the decoder gets to `present_`.
        QFile::remove(gone);
    }
    QString present_;
};

TEST_F(MorvilRunningTest, StopAnsweredNoLeavesTheRunGoing) {
    listGoneThenPresent();
    bool lockedDuringRun = false;
    RunMessageWatch watch(window_, [&] {
        EXPECT_EQ(command1()->text(), "Stop");
        command1()->click();
        pressDelete(Qt::ShiftModifier);
        drop({fiveEssFile("late.dat", 1)});
        lockedDuringRun = rows() == 2;
    });
    desk_.answerQuestion = [] { return QMessageBox::No; };
    extract();

    EXPECT_TRUE(lockedDuringRun);
    int questions = 0;
    for (const Shown& m : desk_.shown)
        if (m.text == "Do you Want to Terminate the Extraction ") {
            ++questions;
            EXPECT_EQ(m.icon, MessageIcon::Question);
        }
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(reports(), QStringList({"4 Records Written"}));
    EXPECT_FALSE(logText().contains("Oven Stopped by User"));
}

TEST_F(MorvilRunningTest, StopAnsweredYesEndsTheRunBeforeTheNextFile) {
    listGoneThenPresent();
    RunMessageWatch watch(window_, [&] { command1()->click(); });
    desk_.answerQuestion = [] { return QMessageBox::Yes; };
    extract();

    EXPECT_EQ(reports(), QStringList({"0 Records Written"}));
    const QString log = logText();
    EXPECT_EQ(log.count("Oven Stopped by User"), 1);
    EXPECT_FALSE(log.contains("Records Written from 5ESS File " + present_));
    EXPECT_LT(log.indexOf("Oven Stopped by User"), log.indexOf("Completing Extraction with 0 Records"));
    // It says where it stopped, and its bar is not full.
    EXPECT_EQ(window_->findChild<QLabel*>("panel2")->text(), "Stopped at file 2 of 2");
    EXPECT_LT(window_->findChild<QProgressBar*>("pbr")->value(), 100);
}

// The run's time leaves out the boxes it waits on: its clock counts while the files are
// decoded and stands still while the question whether to stop, the report and "The
// following files were extracted before" wait for the user.
TEST_F(MorvilRunningTest, TheRunsTimeLeavesOutTheBoxesItWaitsOn) {
    const QString first = fiveEssFile("first.dat", 3);
    drop({first});
    extract();
    pressDelete(Qt::ShiftModifier);
    const QString again = dir_.filePath("again.dat");
    ASSERT_TRUE(QFile::copy(first, again));
    listGoneThenPresent();
    drop({again});

    const auto* clock = window_->findChild<tevra::ui::ElapsedLabel*>("runElapsed");
    ASSERT_NE(clock, nullptr);
    bool countingWhileDecoding = false;
    RunMessageWatch watch(window_, [&] {
        countingWhileDecoding = clock->counting();
        command1()->click();
    });
    std::vector<std::pair<QString, bool>> boxes;
    desk_.onShown = [&] { boxes.emplace_back(desk_.shown.back().text, clock->counting()); };
    desk_.answerQuestion = [] { return QMessageBox::No; };
    extract();

    EXPECT_TRUE(countingWhileDecoding);
    const char* const waits[] = {"Do you Want to Terminate the Extraction ", "7 Records Written",
                                 "The following files were extracted before"};
    for (const char* wait : waits) {
        SCOPED_TRACE(wait);
        const auto box = std::find_if(boxes.begin(), boxes.end(),
                                      [&](const std::pair<QString, bool>& b) { return b.first.startsWith(wait); });
        ASSERT_NE(box, boxes.end());
        EXPECT_FALSE(box->second) << "the clock stands still while the box waits";
    }
    EXPECT_FALSE(clock->counting()) << "and stays stopped after the run";
}

// The LAC box is read again at the start of each file: unticked during the run, the
// files after that take the code prefix instead of their folder's name.
TEST_F(MorvilRunningTest, TheLacBoxIsReadAtTheStartOfEachFile) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("4521"));
    const QString before = writeFile("4521/ABCD050109.cdr", cdotRecord());
    const QString gone = fiveEssFile("gone.dat", 2);
    const QString after = writeFile("4521/ABCE050109.cdr", cdotRecord());
    drop({before, gone, after});
    ASSERT_EQ(column(2), QStringList({"CDOT", "5ESS", "CDOT"}));
    QFile::remove(gone);
    RunMessageWatch watch(window_, [&] { window_->findChild<QCheckBox*>("chkLAC")->setChecked(false); });
    extract();

    EXPECT_EQ(reports(), QStringList({"2 Records Written"}));
    QFile output(dir_.filePath("morvil.txt"));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_EQ(output.readAll().toStdString(),
              "2009-01-05,09:05:07,4521452103,9876543210,2,7\r\n"
              "2009-01-05,09:05:07,452452103,9876543210,2,7\r\n");
}

TEST_F(MorvilRunningTest, HiddenOrUnloadedWindowFinishesItsRunThenGoes) {
    listGoneThenPresent();
    bool unloadRefused = false;
    RunMessageWatch watch(window_, [&] {
        window_->findChild<QPushButton*>("cmdHide")->click();
        unloadRefused = !window_->unloadWindow();
    });
    QSignalSpy finished(window_.data(), &mdiMorvil::runFinished);
    command1()->click();
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_TRUE(unloadRefused);
    EXPECT_EQ(reports(), QStringList({"4 Records Written"}));
    const Shown* report = shownWithText("4 Records Written");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->title, "Morvil Oven - Morvil Report")
        << "a message of the hidden window says which window it comes from";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.isNull(); }, 5000));
}

// Hidden with X and then unloaded by another window during its run, the oven opened
// again is the one whose run goes on, with its files, its progress and its Stop.
TEST_F(MorvilRunningTest, OpenedAgainDuringItsRunItShowsThatRun) {
    auto shown = tevra::test::shownMainWindow(false);
    tevra::ui::MainWindow& main = *shown;
    delete window_.data();
    window_ = qobject_cast<mdiMorvil*>(main.ShowForm(QStringLiteral("mdiMorvil")));
    ASSERT_NE(window_, nullptr);
    listGoneThenPresent();
    QPointer<mdiMorvil> running = window_;
    tevra::ui::ToolWindow* reopened = nullptr;
    QString caption;
    QString elapsed;
    RunMessageWatch watch(running, [&] {
        running->findChild<QPushButton*>("cmdHide")->click();
        main.ShowForm(QStringLiteral("mdiAbout"));
        reopened = main.ShowForm(QStringLiteral("mdiMorvil"));
        caption = running->findChild<QPushButton*>("Command1")->text();
        elapsed = running->findChild<QLabel*>("runElapsed")->text();
    });
    QSignalSpy finished(running.data(), &mdiMorvil::runFinished);
    running->findChild<QPushButton*>("Command1")->click();
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(reopened, running.data());
    EXPECT_EQ(main.currentToolWindow(), running.data());
    EXPECT_TRUE(running->isVisible());
    EXPECT_EQ(caption, "Stop");
    EXPECT_FALSE(elapsed.isEmpty()) << "the time the run has taken";
    EXPECT_EQ(rows(), 2) << "the files listed for the run";
    EXPECT_EQ(reports(), QStringList({"4 Records Written"}));
    const Shown* report = shownWithText("4 Records Written");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->title, "Morvil Report") << "shown again, the window needs no naming";
    QTest::qWait(50);
    EXPECT_FALSE(running.isNull()) << "taken back, the window stays after its run";
    EXPECT_EQ(tevra::test::child<QMdiArea>(main, "workspace")->subWindowList().size(), 1);
}

}  // namespace
