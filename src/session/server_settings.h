#pragma once
// What is remembered of a server after a successful sign-in: host (with its port),
// user and the TLS choice, for the database server (group "LastSession") and the CUG
// server (group "CugServer"). A password is never stored.

#include "session/tls_options.h"

#include <string>

namespace tevra {

enum class ServerRole { Database, Cug };

struct RememberedServer {
    std::string host;
    std::string user;
    TlsOptions tls;
};

// Keys Host, User, TlsMode, TlsCa, TlsCert and TlsKey; what cannot be read is empty,
// a mode that is not one of the names is preferred.
RememberedServer readRememberedServer(ServerRole role);
// Empty when stored, else why not (as the setters of platform/settings.h say it).
[[nodiscard]] std::string rememberServer(ServerRole role, const RememberedServer& server);

}  // namespace tevra
