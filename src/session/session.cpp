/*
 * Holds the program's one signed-in state and turns a typed host into a name and port. A
 * successful connect keeps the sign-in, from which openConnection later opens separate connections
 * for other work; disconnect drops it, and openConnection then throws.
 */
#include "session/session.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tevra {

namespace {

// A port of digits only, 1 to 65535; 0 for any other text.
unsigned portNumber(std::string_view text) {
    unsigned port = 0;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, port);
    // Parsing stops at the first non-digit, so "33a" fails on end, while "70000" parses but fails
    // the range.
    bool valid = !text.empty() && ec == std::errc() && end == last && port >= 1 && port <= 65535;
    return valid ? port : 0;
}

}  // namespace

// "db:3307" gives "db" and 3307, "[::1]:3307" gives "::1" and 3307. An unusable port, as in
// "db:0", leaves the whole text as the name, with the default port.
HostAndPort splitHost(const std::string& host, unsigned defaultPort) {
    if (host.size() > 2 && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string::npos || close == 1) return {host, defaultPort};
        std::string name = host.substr(1, close - 1);
        if (close + 1 == host.size()) return {name, defaultPort};
        // With nothing after the colon, close + 2 equals the size, which substr accepts, and the
        // empty text gives 0.
        unsigned port = host[close + 1] == ':' ? portNumber(std::string_view(host).substr(close + 2)) : 0;
        return port != 0 ? HostAndPort{name, port} : HostAndPort{host, defaultPort};
    }
    std::size_t colon = host.find(':');
    // A second colon means a bare IPv6 address such as "::1", whose last group must not be taken
    // for a port.
    if (colon == std::string::npos || colon == 0 || host.find(':', colon + 1) != std::string::npos) {
        return {host, defaultPort};
    }
    unsigned port = portNumber(std::string_view(host).substr(colon + 1));
    return port != 0 ? HostAndPort{host.substr(0, colon), port} : HostAndPort{host, defaultPort};
}

std::string hostWithPort(const std::string& name, unsigned port) {
    // Without the brackets splitHost could not tell the port from the address.
    bool ipv6 = name.find(':') != std::string::npos;
    return (ipv6 ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

Session::Session() = default;

void Session::connect(const std::string& host, const std::string& user, const std::string& password, SessionView& view,
                      unsigned defaultPort, const TlsOptions& tls) {
    if (connected_) {
        view.hideLogin();
        view.showMessage(MessageIcon::Information, "Connected", "Your Are Already Connected");
        return;
    }
    try {
        // A new connection and result set replace the last sign-in's; a run that
        // still goes on holds a connection of its own.
        recordset_.reset();
        // The old recordset had to go first: it points at the connection that this assignment may
        // destroy.
        connection_ = std::make_shared<DbConnection>();
        recordset_ = std::make_unique<DbRecordset>(*connection_);
        HostAndPort target = splitHost(host, defaultPort);
        SignIn signIn{target.name, target.port, user, password, tls};
        connection_->connect(signIn);
        view.hideLogin();
        // Reached only once the server has accepted the login, so a failed attempt leaves
        // connected_ false and no sign-in stored.
        host_ = host;
        user_ = user;
        signIn_ = std::move(signIn);
        connected_ = true;
        if (!systemDatabasesPresent()) view.offerSetup();
    } catch (const std::exception& e) {
        view.showMessage(MessageIcon::Critical, "Error", e.what());
    }
}

void Session::disconnect(SessionView& view) {
    if (!connected_) return;
    connection_->close();
    connected_ = false;
    forgetSignIn();
    view.refreshCommands();
    view.showLogin();
}

void Session::forgetSignIn() {
    // The session lets go of its hold on the password; the text is overwritten once
    // the last run that shares it has ended (Secret).
    signIn_ = SignIn();
}

std::shared_ptr<DbConnection> Session::openConnection() const {
    if (!connected_) throw DbException(kErrorNotConnected, "Not connected to a MySQL server");
    // The qualifier is needed because the member function hides the free one of the same name.
    return tevra::openConnection(signIn_);
}

bool Session::systemDatabasesPresent() {
    try {
        connection_->execute("show tables from cdrhome");
    } catch (const DbException& failure) {
        // Any other failure, such as denied access, counts as present, so setup is offered only
        // when the database is reported missing.
        return !isMissingDatabaseError(failure.number());
    }
    return true;
}

bool isMissingDatabaseError(int number) { return number == 12 || number == 1049; }

Session& session() {
    static Session instance;
    return instance;
}

}  // namespace tevra
