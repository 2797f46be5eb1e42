/*
 * Stores and reloads a server's sign-in details as six separate settings, with a key prefix that
 * keeps the two roles apart. Reading and writing spell the key names separately, so a name changed
 * in one must change in the other.
 */
#include "session/server_settings.h"

#include "platform/settings.h"

namespace tevra {
namespace {

// For example, role Cug with "Host" gives "CugServer/Host".
std::string key(ServerRole role, const char* name) {
    return std::string(role == ServerRole::Database ? "LastSession/" : "CugServer/") + name;
}

}  // namespace

RememberedServer readRememberedServer(ServerRole role) {
    RememberedServer server;
    server.host = readSetting(key(role, "Host"));
    server.user = readSetting(key(role, "User"));
    server.tls.mode = parseTlsMode(readSetting(key(role, "TlsMode"))).value_or(TlsMode::Preferred);
    server.tls.caFile = readSetting(key(role, "TlsCa"));
    server.tls.certFile = readSetting(key(role, "TlsCert"));
    server.tls.keyFile = readSetting(key(role, "TlsKey"));
    return server;
}

std::string rememberServer(ServerRole role, const RememberedServer& server) {
    // Empty fields are passed on too, so a cleared certificate path is not skipped here.
    return writeSettings({{key(role, "Host"), server.host},
                          {key(role, "User"), server.user},
                          {key(role, "TlsMode"), tlsModeName(server.tls.mode)},
                          {key(role, "TlsCa"), server.tls.caFile},
                          {key(role, "TlsCert"), server.tls.certFile},
                          {key(role, "TlsKey"), server.tls.keyFile}});
}

}  // namespace tevra
