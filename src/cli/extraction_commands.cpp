#include "cli/cli.h"

namespace tevra::cli {

void registerExtractionCommands(CLI::App& app, int& exitCode) {
    (void)app;
    (void)exitCode;
}

}  // namespace tevra::cli
