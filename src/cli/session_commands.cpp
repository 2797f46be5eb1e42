#include "cli/cli.h"

namespace tevra::cli {

void registerSessionCommands(CLI::App& app, int& exitCode) {
    (void)app;
    (void)exitCode;
}

}  // namespace tevra::cli
