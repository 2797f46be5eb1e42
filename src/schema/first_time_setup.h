#pragma once
// The first-time setup behind the "Install" prompt's "Yes": it creates the three
// system databases and the basic tables.

#include "session/session.h"

namespace tevra {

// Sends the setup statements on the session connection, each with its failure ignored
// (an object that exists already is left as it is), and reports "Completed". When the
// session is not connected it reports "Could not Connect to Database" and sends
// nothing. Hiding the prompt afterwards is the face's part.
void runFirstTimeSetup(Session& session, SessionView& view);

}  // namespace tevra
