#pragma once
// A C stream with an owner: closed when its owner goes, on every path.

#include <cstdio>
#include <memory>

namespace tevra {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace tevra
