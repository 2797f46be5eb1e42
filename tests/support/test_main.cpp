// The suite's main: every test program runs with the same surroundings, whether ctest
// or a person starts it: no display needed, nothing opened on the desktop, settings, data
// and the work folder inside the build folder, and the suite's own server.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const bool keep = false;
    setenv("TEVRA_TEST_SERVER_DIR", TEVRA_BINARY_DIR "/test-server", keep);
    setenv("TEVRA_TEST_CUG_SERVER_DIR", TEVRA_BINARY_DIR "/test-cug-server", keep);
    setenv("QT_QPA_PLATFORM", "offscreen", keep);
    setenv("TEVRA_NO_DESKTOP_OPEN", "1", keep);
    setenv("XDG_CONFIG_HOME", TEVRA_BINARY_DIR "/test-config", keep);
    setenv("XDG_DATA_HOME", TEVRA_BINARY_DIR "/test-data", keep);
    setenv("TEVRA_HOME", TEVRA_BINARY_DIR "/test-home", keep);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
