#include "session/session.h"

#include <charconv>

namespace tevra {

HostAndPort splitHost(const std::string& host, unsigned defaultPort) {
    std::size_t colon = host.find(':');
    if (colon == std::string::npos || colon == 0 || host.find(':', colon + 1) != std::string::npos) {
        return {host, defaultPort};
    }
    unsigned port = 0;
    const char* first = host.data() + colon + 1;
    const char* last = host.data() + host.size();
    auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc() || end != last || first == last || port == 0 || port > 65535) {
        return {host, defaultPort};
    }
    return {host.substr(0, colon), port};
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
