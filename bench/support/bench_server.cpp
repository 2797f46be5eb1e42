/*
 * Gives the benchmarks their server connection, their quiet views and their measurements of child
 * processes. The ServerFile constructor reads the connection file once into a map, and the other
 * members take their values from it through get. Both views hand their messages to one helper,
 * which lets critical ones through to stderr. measureChild stands apart and shares no state with
 * the rest.
 */
#include "bench_server.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace tevra::bench {

ServerFile::ServerFile(const std::string& folder) {
    std::ifstream in(folder + "/connection");
    // Each line is split at its first equals sign, so password=a=b keeps a=b as the value. Lines
    // without one are skipped, and a repeated key keeps its last value.
    for (std::string line; std::getline(in, line);)
        if (std::size_t eq = line.find('='); eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
    // A file that cannot be opened yields no lines, so it ends in this same error.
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

namespace {

void sayCritical(MessageIcon icon, const std::string& text) {
    if (icon == MessageIcon::Critical) std::cerr << "message: " << text << '\n';
}

}  // namespace

void SilentRunnerView::showMessage(MessageIcon icon, const std::string&, const std::string& text) {
    sayCritical(icon, text);
}

void SilentExportView::showMessage(MessageIcon icon, const std::string&, const std::string& text) {
    sayCritical(icon, text);
}

ChildFigures measureChild(const std::function<int()>& work) {
    // The child inherits a copy of unwritten buffers; without these flushes the same text could
    // come out twice.
    std::cout.flush();
    std::fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int code = work();
        // _exit runs no exit handlers and flushes no stdio buffers, so the child's output has to
        // be flushed here.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    // wait4 reports the usage of this one child, so the peak of an earlier, larger child does not
    // carry over.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ChildFigures figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.peakKilobytes = usage.ru_maxrss;
    // A child that returns 3 gives 3; one ended by a signal gives 128, whichever signal it was.
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return figures;
}

}  // namespace tevra::bench
