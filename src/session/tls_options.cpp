#include "session/tls_options.h"

#include "core/text.h"

#include <errmsg.h>
#include <mysql.h>

#include <array>
#include <utility>

namespace tevra {
static_assert(kErrorTls == CR_SSL_CONNECTION_ERROR);

namespace {

constexpr std::array<std::pair<TlsMode, const char*>, 5> kModeNames{{
    {TlsMode::Off, "off"},
    {TlsMode::Preferred, "preferred"},
    {TlsMode::Required, "required"},
    {TlsMode::VerifyCa, "verify-ca"},
    {TlsMode::VerifyIdentity, "verify-identity"},
}};

}  // namespace

const char* tlsModeName(TlsMode mode) {
    for (const auto& [known, name] : kModeNames) {
        if (known == mode) return name;
    }
    return "preferred";
}

std::optional<TlsMode> parseTlsMode(std::string_view name) {
    std::string spelled(name);
    for (char& c : spelled) {
        if (c == '_') c = '-';
    }
    for (const auto& [mode, known] : kModeNames) {
        if (sameNameIgnoringCase(spelled, known)) return mode;
    }
    return std::nullopt;
}

std::string tlsModeNames() {
    std::string names;
    for (std::size_t i = 0; i < kModeNames.size(); ++i) {
        if (i > 0) names += i + 1 == kModeNames.size() ? " or " : ", ";
        names += kModeNames[i].second;
    }
    return names;
}

std::string tlsOptionsProblem(const TlsOptions& options) {
    if (options.mode == TlsMode::VerifyCa && options.caFile.empty())
        return "The TLS mode verify-ca needs the CA file that signed the server's certificate";
    if (!options.keyFile.empty() && options.certFile.empty())
        return "A TLS key file was given without the certificate it belongs to";
    return {};
}

void applyTlsOptions(MYSQL* mysql, const TlsOptions& options) {
    // Without any TLS option the connector never asks for TLS. "Enforce" is its switch
    // to ask: it takes TLS whenever the server offers it and goes on in plain text when
    // the server offers none. Verifying the server's certificate checks chain and host
    // name and refuses a server without TLS before the login. Both are said either way:
    // later releases of the connector changed their defaults.
    my_bool useTls = options.mode != TlsMode::Off ? 1 : 0;
    my_bool verifyIdentity = options.mode == TlsMode::VerifyIdentity ? 1 : 0;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &useTls);
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyIdentity);
    if (options.mode == TlsMode::Off) return;
    // A CA file makes the connector check the certificate's chain, in any mode.
    if (!options.caFile.empty()) mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, options.caFile.c_str());
    if (!options.certFile.empty()) mysql_optionsv(mysql, MYSQL_OPT_SSL_CERT, options.certFile.c_str());
    if (!options.keyFile.empty()) mysql_optionsv(mysql, MYSQL_OPT_SSL_KEY, options.keyFile.c_str());
}

std::string tlsRefusal(MYSQL* mysql, const TlsOptions& options, const std::string& host) {
    if (options.mode == TlsMode::Off || options.mode == TlsMode::Preferred) return {};
    if (mysql_get_ssl_cipher(mysql) != nullptr) return {};
    return std::string("The server ") + host + " offers no TLS, and the TLS mode " + tlsModeName(options.mode) +
           " accepts no connection without it; the connection was closed before any statement was sent";
}

std::string describeTlsFailure(const std::string& connectorText, const TlsOptions& options) {
    return connectorText + " (TLS mode " + tlsModeName(options.mode) + ")";
}

}  // namespace tevra
