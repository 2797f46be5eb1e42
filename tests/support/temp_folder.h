#pragma once
// Temporary files and folders for tests, in the temporary folder ($TMPDIR, else /tmp),
// each with a name that no other test, run or checkout on the machine can have, so that
// two suites can run at once.

#include <filesystem>
#include <string>

namespace tevra::test {

// A folder of the test's own, made empty on construction and removed with everything in
// it when the object goes.
class TempFolder {
public:
    // `prefix` starts the folder's name, so that a folder left by a killed run says whose it is.
    explicit TempFolder(const std::string& prefix = "tevra-test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A new empty file in the temporary folder; the caller removes it.
std::filesystem::path temporaryFile(const std::string& prefix);

}  // namespace tevra::test
