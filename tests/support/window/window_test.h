#pragma once
// The fixture of the window tests: a work folder of the test's own (the drive root of
// every workstation path the window uses), the message boxes answered and recorded,
// and the window's controls found by their names (test::child, also for tests without
// the fixture: windows have no accessors for tests). DatabaseWindowTest also signs the
// session in to the suite's server and keeps a second connection of the test's own to
// set up tables and look at what the window did.
//
//   class SomeWindowTest : public test::DatabaseWindowTest {
//       void SetUp() override { DatabaseWindowTest::SetUp(); server_->execute("create ..."); }
//   };
//   child<QLineEdit>(window, "Text1")->setText("month.txt");

#include "support/test_server.h"
#include "support/window/message_recorder.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevra::ui {
class MainWindow;
}

namespace tevra::test {

// The control `name` of `parent`. When there is none (or not of that type) the test
// fails there, naming it, and ends by an exception rather than on a null pointer.
struct MissingChild : std::runtime_error {
    explicit MissingChild(const QString& name) : std::runtime_error("no control named " + name.toStdString()) {}
};
template <class T>
T* child(const QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    if (found == nullptr) {
        ADD_FAILURE() << parent.objectName().toStdString() << " has no " << T::staticMetaObject.className() << " named "
                      << name.toStdString();
        throw MissingChild(name);
    }
    return found;
}
template <class T>
T* child(const QObject* parent, const QString& name) {
    if (parent == nullptr) {
        ADD_FAILURE() << "no window to look for " << name.toStdString() << " in";
        throw MissingChild(name);
    }
    return child<T>(*parent, name);
}
template <class T, class Owned>
T* child(const std::unique_ptr<Owned>& parent, const QString& name) {
    return child<T>(parent.get(), name);
}

// The main window at a workstation's size, shown; "Exit" and closing it end nothing.
// `signedIn`: the session a DatabaseWindowTest signed in counts as a sign-in after the
// main window opened (it opens signed out, as the program does).
std::unique_ptr<ui::MainWindow> shownMainWindow(bool signedIn);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // test::child, for the fixture's tests.
    template <class T, class Parent>
    static T* child(const Parent& parent, const QString& name) {
        return test::child<T>(parent, name);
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
    void TearDown() override;

    // Fresh system databases with what `statements` create (schema::kCreateCdrhome,
    // ...), dropped again at the end of the test.
    void createSystemTables(std::initializer_list<std::string_view> statements);

    // The first field of the first row of `query`, and every row as "a|b|NULL" lines.
    std::string value(const std::string& query) const;
    std::string rows(const std::string& query) const;

    std::unique_ptr<DbConnection> server_;

private:
    bool systemTables_ = false;
};

}  // namespace tevra::test
