/*
 * Finishes a sample writer in memory, has the program's detector type its bytes, and puts them on
 * disk only when that type matches the expected one, so a mistyped sample leaves no file behind.
 */
#include "sample/sample_files.h"

#include "extraction/file_type.h"
#include "platform/whole_file.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tevra::sample {

void writeWholeFile(const std::string& path, std::string_view data) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    // The error is dropped because without its folder the write below fails anyway.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    tevra::writeWholeFile(path, data);
}

void SampleFiles::write(std::string_view type, const std::string& relative, SampleWriter& writer) {
    // Finishing can add bytes, so it precedes reading them.
    writer.finish();
    std::string path = (std::filesystem::path(folder_) / relative).string();
    const std::string& bytes = writer.bytes();
    std::string found = detectFileType(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (found != type)
        throw std::runtime_error("The sample file " + path + " would be typed " + found + " instead of " +
                                 std::string(type));
    writeWholeFile(path, bytes);
    written_.push_back({std::string(type), path, writer.records()});
}

}  // namespace tevra::sample
