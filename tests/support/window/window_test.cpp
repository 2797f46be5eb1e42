/*
 * Sets up what window tests stand on: a main window, a work folder of the test's own and, for
 * database tests, a signed-in session with a second connection beside it. That second connection
 * creates the tables and reads back what the windows wrote, apart from the session's own.
 * TearDown() undoes the work folder setting and drops the system databases if the test made them.
 */
#include "support/window/window_test.h"

#include "app/window/main_window.h"
#include "platform/work_folder.h"
#include "session/session.h"
#include "support/session_state.h"
#include "ui/tool_window.h"

#include <QFile>

namespace tevra::test {

std::unique_ptr<ui::MainWindow> shownMainWindow(bool signedIn) {
    auto main = std::make_unique<ui::MainWindow>();
    main->setEndProgram([] {});
    if (signedIn) {
        // Set before the toolbar is built. The flag belongs to the program's one session, so it
        // outlasts the window.
        SessionState::setConnected(true);
        main->SetToolBar();
    }
    main->resize(1280, 800);
    main->show();
    return main;
}

void WindowTest::SetUp() {
    ASSERT_TRUE(work_.isValid());
    setWorkFolder(work_.path().toStdString());
}

void WindowTest::TearDown() { setWorkFolder({}); }

// A file that cannot be opened gives the same empty string as an empty one.
std::string WindowTest::workBytes(const QString& name) const {
    QFile file(workPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void DatabaseWindowTest::SetUp() {
    WindowTest::SetUp();
    connectTestSession();
    server_ = connectTestConnection();
}

void DatabaseWindowTest::TearDown() {
    if (systemTables_) dropSystemDatabases();
    WindowTest::TearDown();
}

void DatabaseWindowTest::createSystemTables(std::initializer_list<std::string_view> statements) {
    dropSystemDatabases();
    // Noted before the statements run, so that TearDown() also drops the databases when one of
    // them throws halfway.
    systemTables_ = true;
    for (std::string_view statement : statements) server_->execute(statement);
}

// Reads the first column of the first row only, so the query should give a row.
std::string DatabaseWindowTest::value(const std::string& query) const {
    DbRecordset result;
    result.open(query, server_.get());
    return result.field(0).text();
}

// A row of 1, null and abc becomes "1|NULL|abc" and a line break; no rows give an empty string. A
// null and the text NULL look the same.
std::string DatabaseWindowTest::rows(const std::string& query) const {
    DbRecordset result;
    result.open(query, server_.get());
    std::string all;
    for (; !result.eof(); result.moveNext()) {
        for (int k = 0; k < result.fieldCount(); ++k)
            all += (k ? "|" : "") + (result.field(k).isNull() ? std::string("NULL") : result.field(k).text());
        all += '\n';
    }
    return all;
}

}  // namespace tevra::test
