#pragma once
// States of the program's one session that connect() and disconnect() reach only with a
// server: the menus and toolbar of a signed-in session without a server behind it, and
// the first-time setup refusing a session whose connection is open but not signed in.

#include "session/session.h"

namespace tevra {

struct SessionState {
    static void setConnected(bool connected) { session().connected_ = connected; }
};

}  // namespace tevra
