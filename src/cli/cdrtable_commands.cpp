#include "cli/cli.h"

namespace tevra::cli {

void registerCdrTableCommands(CLI::App& app, int& exitCode) {
    (void)app;
    (void)exitCode;
}

}  // namespace tevra::cli
