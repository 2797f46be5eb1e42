#pragma once
// The session state of the running program, shared by every window and command, and
// the sign-in and disconnect logic that the login window and the CLI both drive.

#include "core/message.h"
#include "session/db.h"

#include <memory>
#include <string>

namespace tevra {

// What the sign-in needs from its face. Its messages are a message box in the desktop
// program, one line on stdout (Information) or stderr (Critical) in the CLI.
class SessionView : public MessageSink {
public:
    virtual void hideLogin() {}
    // The system databases are missing: offer the first-time setup without waiting.
    virtual void offerSetup() {}
    // Refresh the enabled states of menus and toolbar.
    virtual void refreshCommands() {}
    // Show the login window again (after a disconnect).
    virtual void showLogin() {}
};

// Each thread of work owns its connection. The session's own connection and its
// result set serve the window thread (and the CLI's one thread); a run on a worker
// opens a connection of its own with openConnection() (or with signIn() and the free
// openConnection) and holds it to its end. Disconnect and a new sign-in close and
// replace only the session's connection: a run goes on on its own until it ends.
class Session {
public:
    Session();
    DbConnection& connection() { return *connection_; }
    DbRecordset& recordset() { return *recordset_; }
    bool connected() const { return connected_; }
    const std::string& host() const { return host_; }
    const std::string& user() const { return user_; }

    // Signs in; reports through the view. The password is kept in memory only, for
    // the connections of runs, and forgotten at Disconnect.
    // A host "name:port" connects to that port, otherwise 3306 (or defaultPort). Every
    // connection of the sign-in (the session's, each run's, a Stop's) is secured by `tls`.
    void connect(const std::string& host, const std::string& user, const std::string& password, SessionView& view,
                 unsigned defaultPort = 3306, const TlsOptions& tls = {});
    void disconnect(SessionView& view);
    // False only when the server says database cdrhome does not exist.
    bool systemDatabasesPresent();

    // A new main window starts signed out: the commands of a session are off until the
    // user signs in (again). The connection is left as it is.
    void startSignedOut() { connected_ = false; }

    // The current sign-in (host name and port apart); empty when not connected.
    SignIn signIn() const { return signIn_; }
    // A new connection with the current sign-in, for a thread of work of its own.
    // Throws DbException (kErrorNotConnected when not signed in).
    std::shared_ptr<DbConnection> openConnection() const;

private:
    // The tests' fixtures reach the states that connect() and disconnect() cannot
    // without a server (tests/support/session_state.h).
    friend struct SessionState;
    void forgetSignIn();

    std::shared_ptr<DbConnection> connection_ = std::make_shared<DbConnection>();
    std::unique_ptr<DbRecordset> recordset_ = std::make_unique<DbRecordset>(*connection_);
    SignIn signIn_;
    bool connected_ = false;
    std::string host_;
    std::string user_;
};

struct HostAndPort {
    std::string name;
    unsigned port = 0;
};

// A host text "name:port" names that port; a text with no colon, or with more than one
// (an IPv6 address), is the host name alone, on defaultPort. An IPv6 address in
// brackets may carry a port: "[::1]:3307", "[::1]".
HostAndPort splitHost(const std::string& host, unsigned defaultPort);
// The host text that names `port`, read back by splitHost: "name:port", "[::1]:port".
std::string hostWithPort(const std::string& name, unsigned port);

// The error numbers by which a server says a database does not exist: 12 from older
// servers, 1049 ("Unknown database") from MariaDB and current MySQL.
bool isMissingDatabaseError(int number);

// The one session of the program.
Session& session();

}  // namespace tevra
