#pragma once
// Writing the sample files: folders made as needed, every CDR file checked to be typed
// as the family it was written for.

#include "sample/sample_month.h"
#include "sample/sample_writers.h"

#include <string>
#include <string_view>
#include <vector>

namespace tevra::sample {

// Writes `data` to `path`, creating its folder; throws std::runtime_error naming the
// path when the file cannot be written.
void writeWholeFile(const std::string& path, std::string_view data);

class SampleFiles {
public:
    explicit SampleFiles(std::string folder) : folder_(std::move(folder)) {}
    // Finishes `writer`, writes its bytes to `relative` under the folder and checks
    // that the file is typed `type`.
    void write(std::string_view type, const std::string& relative, SampleWriter& writer);
    const std::vector<WrittenFile>& written() const { return written_; }

private:
    std::string folder_;
    std::vector<WrittenFile> written_;
};

}  // namespace tevra::sample
