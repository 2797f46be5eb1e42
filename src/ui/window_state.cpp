/*
 * Keeps the shared window state in a static made on first use.
 */
#include "ui/window_state.h"

namespace tevra {

WindowState& sharedWindowState() {
    static WindowState state;
    return state;
}

}  // namespace tevra
