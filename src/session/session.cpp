#include "session/session.h"

#include <charconv>
#include <string_view>

namespace tevra {

namespace {

// A port of digits only, 1 to 65535; 0 for any other text.
unsigned portNumber(std::string_view text) {
    unsigned port = 0;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, port);
    bool valid = !text.empty() && ec == std::errc() && end == last && port >= 1 && port <= 65535;
    return valid ? port : 0;
}

}  // namespace

HostAndPort splitHost(const std::string& host, unsigned defaultPort) {
    if (host.size() > 2 && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string::npos || close == 1) return {host, defaultPort};
        std::string name = host.substr(1, close - 1);
        if (close + 1 == host.size()) return {name, defaultPort};
        unsigned port = host[close + 1] == ':' ? portNumber(std::string_view(host).substr(close + 2)) : 0;
        return port != 0 ? HostAndPort{name, port} : HostAndPort{host, defaultPort};
    }
    std::size_t colon = host.find(':');
    if (colon == std::string::npos || colon == 0 || host.find(':', colon + 1) != std::string::npos) {
        return {host, defaultPort};
    }
    unsigned port = portNumber(std::string_view(host).substr(colon + 1));
    return port != 0 ? HostAndPort{host.substr(0, colon), port} : HostAndPort{host, defaultPort};
}

std::string hostWithPort(const std::string& name, unsigned port) {
    bool ipv6 = name.find(':') != std::string::npos;
    return (ipv6 ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

Session::Session() { DbRecordset::setSessionConnection(connection_.get()); }

void Session::connect(const std::string& host, const std::string& user, const std::string& password,
                      SessionView& view, unsigned defaultPort) {
    if (connected_) {
        view.hideLogin();
        view.showMessage(MessageIcon::Information, "Connected", "Your Are Already Connected");
        return;
    }
    try {
        // The objects of the last sign-in are kept, closed: a run that still holds
        // them then meets "not connected" instead of freed memory.
        retired_.push_back(std::move(connection_));
        retiredRecordsets_.push_back(std::move(recordset_));
        connection_ = std::make_unique<DbConnection>();
        recordset_ = std::make_unique<DbRecordset>();
        DbRecordset::setSessionConnection(connection_.get());
        HostAndPort target = splitHost(host, defaultPort);
        connection_->connect(target.name, user, password, std::string(), target.port);
        view.hideLogin();
        host_ = host;
        user_ = user;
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
    view.refreshCommands();
    view.showLogin();
}

bool Session::systemDatabasesPresent() {
    try {
        connection_->execute("show tables from cdrhome");
    } catch (const DbException&) {
        // The outcome is read from the connection's error below.
    }
    return !isMissingDatabaseError(connection_->error().number());
}

bool isMissingDatabaseError(int number) { return number == 12 || number == 1049; }

Session& session() {
    static Session instance;
    return instance;
}

}  // namespace tevra
