#pragma once
// How a connection is secured: TLS through the client library's own options, chosen
// as the mysql/mariadb clients name their choices. Every connection of the program (the
// sign-in, a run's own, a Stop's cancel request, the CUG server's) carries one.

#include <optional>
#include <string>
#include <string_view>

typedef struct st_mysql MYSQL;

namespace tevra {

enum class TlsMode {
    Off,             // never TLS: for a server whose TLS is broken, or a test of a plain link
    Preferred,       // TLS whenever the server offers it, else a plain connection
    Required,        // TLS or no connection; the certificate is not checked
    VerifyCa,        // TLS with a certificate signed by the CA file
    VerifyIdentity,  // as VerifyCa, and the certificate names the host signed in to
};

struct TlsOptions {
    TlsMode mode = TlsMode::Preferred;
    // PEM files. The CA file is needed for verify-ca; verify-identity takes the
    // system's trusted CAs without one. Certificate and key sign the client in to a
    // server that asks for one.
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// The connector's number for a TLS failure (CR_SSL_CONNECTION_ERROR).
inline constexpr int kErrorTls = 2026;

// "off", "preferred", "required", "verify-ca", "verify-identity".
const char* tlsModeName(TlsMode mode);
// The mode a name gives (any letter case, "_" for "-" as in --ssl-mode=VERIFY_CA);
// nothing for any other text.
std::optional<TlsMode> parseTlsMode(std::string_view name);
// The names joined for a message: "off, preferred, required, verify-ca or verify-identity".
std::string tlsModeNames();

// Why the options cannot be used as they are (verify-ca without a CA file, a key
// without a certificate); empty when they can.
std::string tlsOptionsProblem(const TlsOptions& options);

// Puts the options on a connection handle before it connects. With any mode but Off
// the connector asks for TLS whenever the server offers it; only verify-identity
// makes it refuse, before the login, a server that offers none.
void applyTlsOptions(MYSQL* mysql, const TlsOptions& options);
// After the connect: why the connection does not give what the mode asks (a plain
// connection where TLS is required); empty when it does.
std::string tlsRefusal(MYSQL* mysql, const TlsOptions& options, const std::string& host);
// A TLS failure of the connector with the mode it happened under, so that the reader
// knows which choice to look at.
std::string describeTlsFailure(const std::string& connectorText, const TlsOptions& options);

}  // namespace tevra
