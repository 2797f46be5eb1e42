#pragma once
// TLS for tests: a CA of the suite's own made with openssl, server certificates signed
// by it, and private servers (support/private_server.h) that offer TLS with them.

#include "session/tls_options.h"
#include "support/private_server.h"

#include <memory>
#include <string>
#include <vector>

namespace tevra::test {

// PEM files in one folder: `ca` signed `serverCert` (for 127.0.0.1 and localhost),
// `otherCert` (for billing.example only) and `clientCert` (a workstation's); `strangerCa`
// signed none of them.
struct TestCertificates {
    std::string ca;
    std::string serverCert, serverKey;
    std::string otherCert, otherKey;
    std::string clientCert, clientKey;
    std::string strangerCa;
};

// Makes the certificates in `folder` (created); FAILs the test when openssl fails.
TestCertificates makeTestCertificates(const std::string& folder);

enum class ServerName { Loopback, Other };

// The server options of a server that offers TLS with the certificate for `name`,
// and takes no connection over the network without it when `requireTls`.
std::vector<std::string> tlsServerOptions(const TestCertificates& certificates, ServerName name, bool requireTls);

// Options that check the server against the suite's CA.
TlsOptions verifiedBy(const TestCertificates& certificates, TlsMode mode);

}  // namespace tevra::test
