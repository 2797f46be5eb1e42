// The TLS options of the commands that talk to a server.

#include "cli/cli.h"

#include <filesystem>

namespace tevra::cli {
namespace {

// A file named relative to where the command runs, as the settings keep it for later.
std::string absoluteFile(const std::string& file) {
    // Empty means not given and must stay empty. Run in /home/work, "../ca.pem" becomes
    // /home/ca.pem.
    return file.empty() ? file : std::filesystem::absolute(file).lexically_normal().string();
}

// "cug" and "mode" give --cug-ssl-mode; an empty prefix gives --ssl-mode.
std::string optionName(const std::string& prefix, const char* name) {
    return "--" + (prefix.empty() ? std::string() : prefix + "-") + "ssl-" + name;
}

std::string variableName(const std::string& prefix, const char* name) {
    std::string variable = "TEVRA_" + (prefix.empty() ? std::string() : prefix + "_") + "SSL_" + name;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : variable) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return variable;
}

}  // namespace

// The options write into `arguments` during parsing, so it must live until then. A variable such
// as TEVRA_CUG_SSL_MODE counts when its option is not on the command line.
void addTlsOptions(CLI::App& command, TlsArguments& arguments, const std::string& prefix, const std::string& server) {
    command
        .add_option(
            optionName(prefix, "mode"), arguments.mode,
            "TLS to " + server + ": " + tlsModeNames() + " (default: the one remembered with it, else preferred)")
        ->envname(variableName(prefix, "mode"))
        ->check([](const std::string& text) {
            // For the parser an empty text means the value is accepted; any other text is the
            // error it shows.
            return parseTlsMode(text) ? std::string() : "'" + text + "' is not a TLS mode: " + tlsModeNames();
        });
    command
        .add_option(optionName(prefix, "ca"), arguments.caFile,
                    "the CA file (PEM) that signed " + server + "'s certificate")
        ->envname(variableName(prefix, "ca"));
    command.add_option(optionName(prefix, "cert"), arguments.certFile, "a client certificate (PEM) for " + server)
        ->envname(variableName(prefix, "cert"));
    command.add_option(optionName(prefix, "key"), arguments.keyFile, "the client certificate's key (PEM)")
        ->envname(variableName(prefix, "key"));
}

// Given options replace the remembered ones as a whole and are not merged: a CA file alone drops a
// remembered client certificate. Remembered options apply only when the host is spelled as it was
// stored, so they do not pass to another server.
TlsOptions chooseTls(const TlsArguments& given, const RememberedServer& remembered, const std::string& host) {
    if (!given.given()) return remembered.host == host ? remembered.tls : TlsOptions();
    TlsOptions tls;
    tls.mode = parseTlsMode(given.mode).value_or(TlsMode::Preferred);
    tls.caFile = absoluteFile(given.caFile);
    tls.certFile = absoluteFile(given.certFile);
    tls.keyFile = absoluteFile(given.keyFile);
    return tls;
}

}  // namespace tevra::cli
