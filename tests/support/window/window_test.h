#pragma once
// The fixture of the window tests: a work folder of the test's own (the drive root of
// every workstation path the window uses), the message boxes answered and recorded,
// and the window's controls found by their names. DatabaseWindowTest also signs the
// session in to the suite's server and keeps a second connection of the test's own to
// set up tables and look at what the window did.
//
//   class SomeWindowTest : public test::DatabaseWindowTest {
//       void SetUp() override { DatabaseWindowTest::SetUp(); server_->execute("create ..."); }
//   };

#include "support/test_server.h"
#include "support/window/message_recorder.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tevra::ui {
class MainWindow;
}

namespace tevra::test {

// The main window at a workstation's size, shown; "Exit" and closing it end nothing.
// `signedIn`: the session a DatabaseWindowTest signed in counts as a sign-in after the
// main window opened (it opens signed out, as the program does).
std::unique_ptr<ui::MainWindow> shownMainWindow(bool signedIn);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The control `name` of `parent`; a test failure when there is none.
    template <class T>
    static T* child(const QObject& parent, const char* name) {
        T* found = parent.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    template <class T>
    static T* child(const QObject* parent, const char* name) {
        return child<T>(*parent, name);
    }
    // A file of the work folder: its path, and its bytes (empty when it cannot be read).
    QString workPath(const QString& name) const { return work_.filePath(name); }
    std::string workBytes(const QString& name) const;

    QTemporaryDir work_;
    MessageRecorder messages_;
};

class DatabaseWindowTest : public WindowTest {
protected:
    void SetUp() override;

    // The first field of the first row of `query`, and every row as "a|b|NULL" lines.
    std::string value(const std::string& query) const;
    std::string rows(const std::string& query) const;

    std::unique_ptr<DbConnection> server_;
};

}  // namespace tevra::test
