#include "bench_server.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace tevra::bench {

ServerFile::ServerFile(const std::string& folder) {
    std::ifstream in(folder + "/connection");
    for (std::string line; std::getline(in, line);)
        if (std::size_t eq = line.find('='); eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
    if (get("port").empty()) throw std::runtime_error("no server connection file in " + folder);
}

std::string ServerFile::get(const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

unsigned ServerFile::port() const { return static_cast<unsigned>(std::stoul(get("port"))); }

SignIn ServerFile::signIn() const { return SignIn{get("host"), port(), get("user"), get("password")}; }

void ServerFile::connect(DbConnection& connection) const {
    connection.connect(get("host"), get("user"), get("password"), std::string(), port());
}

void ServerFile::writeClientOptions(const std::string& path) const {
    {
        std::ofstream cnf(path);
        cnf << "[client]\nhost=" << get("host") << "\nport=" << get("port") << "\nuser=" << get("user")
            << "\npassword=" << get("password") << "\n";
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void SilentRunnerView::showMessage(MessageIcon icon, const std::string&, const std::string& text) {
    if (icon == MessageIcon::Critical) std::cerr << "message: " << text << '\n';
}

}  // namespace tevra::bench
