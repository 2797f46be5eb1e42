// The one QApplication of the window tests, made before the first test and kept to the
// end of the run. Every test file of this executable shares it. It runs offscreen,
// opens nothing on the desktop, and keeps its settings in a folder of the run's own,
// never in the user's.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", settingsFolder_.path().toLocal8Bit());
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TEVRA_NO_DESKTOP_OPEN", "1");
        if (QApplication::instance() == nullptr) app_ = new QApplication(argc_, argv_);
    }

private:
    QTemporaryDir settingsFolder_;
    int argc_ = 1;
    char name_[13] = "test_windows";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
