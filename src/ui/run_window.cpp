/*
 * Leaves unloading to the run given to holdRun, which must come first.
 */
#include "ui/run_window.h"

namespace tevra::ui {

bool RunWindow::unloadWindow() { return run_->unloadWhenDone(); }

}  // namespace tevra::ui
