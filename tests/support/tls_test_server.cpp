/*
 * Makes throwaway certificates with the openssl command and turns their paths into options for a
 * server and for a client. makeTestCertificates() comes first, since the other two functions only
 * pass on the paths it returns. A name such as "server" runs through the helpers as the stem of
 * the files: server.key, server.csr, server.ext and server.pem.
 */
#include "support/tls_test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tevra::test {
namespace {

// Runs openssl quietly in `folder`; false when it fails.
bool openssl(const std::string& folder, const std::string& arguments) {
    // The cd lets the arguments use bare file names, and && keeps openssl from writing elsewhere
    // when the folder cannot be entered.
    const std::string command = "cd '" + folder + "' && openssl " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Elliptic-curve keys: made in a moment, where RSA keys take a while.
const char* const kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

// With -x509 openssl writes a self-signed certificate at once instead of a request, so no other
// key is needed.
bool makeCa(const std::string& folder, const std::string& name, const std::string& subject) {
    return openssl(folder, std::string("req -x509 ") + kNewKey + " -keyout " + name + ".key -out " + name +
                               ".pem -days 3650 -subj '/CN=" + subject + "'");
}

// Needs ca.pem and ca.key in the folder already.
bool makeSignedCert(const std::string& folder, const std::string& name, const std::string& altNames) {
    // The names go in through a file given when signing, as x509 does not by default take them
    // from the request. The unnamed stream closes at the end of this statement, so the text is on
    // disk before openssl reads it.
    std::ofstream(folder + "/" + name + ".ext") << "subjectAltName=" << altNames << "\n";
    return openssl(folder, std::string("req ") + kNewKey + " -keyout " + name + ".key -out " + name +
                               ".csr -subj '/CN=" + name + "'") &&
           openssl(folder, "x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name +
                               ".pem -days 3650 -extfile " + name + ".ext");
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& folder) {
    std::filesystem::create_directories(folder);
    // The order matters: "ca" must exist before the three certificates it signs. The first failure
    // skips the rest.
    const bool made = makeCa(folder, "ca", "Tevra Test CA") && makeCa(folder, "stranger", "Another CA") &&
                      makeSignedCert(folder, "server", "IP:127.0.0.1,DNS:localhost") &&
                      makeSignedCert(folder, "other", "DNS:billing.example") &&
                      makeSignedCert(folder, "client", "DNS:billing-desk.example");
    // ADD_FAILURE lets the function go on and return its value, which the fatal FAIL cannot do
    // here. The paths are returned even then.
    if (!made) ADD_FAILURE() << "openssl could not make the test certificates in " << folder;
    // Filled by position, so the order must follow the fields of TestCertificates.
    return {folder + "/ca.pem",    folder + "/server.pem", folder + "/server.key", folder + "/other.pem",
            folder + "/other.key", folder + "/client.pem", folder + "/client.key", folder + "/stranger.pem"};
}

std::vector<std::string> tlsServerOptions(const TestCertificates& certificates, ServerName name, bool requireTls) {
    const bool loopback = name == ServerName::Loopback;
    std::vector<std::string> options = {"--ssl-ca=" + certificates.ca,
                                        "--ssl-cert=" + (loopback ? certificates.serverCert : certificates.otherCert),
                                        "--ssl-key=" + (loopback ? certificates.serverKey : certificates.otherKey)};
    if (requireTls) options.emplace_back("--require-secure-transport=ON");
    return options;
}

TlsOptions verifiedBy(const TestCertificates& certificates, TlsMode mode) {
    // Only the mode and the CA are set; a test that needs a client certificate adds it to the
    // result.
    TlsOptions options;
    options.mode = mode;
    options.caFile = certificates.ca;
    return options;
}

}  // namespace tevra::test
