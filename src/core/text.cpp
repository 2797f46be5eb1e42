#include "core/text.h"

#include <algorithm>
#include <cstring>

namespace tevra {
namespace {

// strerror_r comes in two forms: the GNU one returns the text (which may not be the
// buffer), the POSIX one fills the buffer and returns 0. Overloads take either.
[[maybe_unused]] std::string fromStrerror(const char* text, const char*) { return text; }
[[maybe_unused]] std::string fromStrerror(int result, const char* buffer) {
    return result == 0 ? std::string(buffer) : std::string();
}

}  // namespace

std::string_view trimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::size_t firstNonAscii(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return i;
    }
    return std::string_view::npos;
}

std::string errorText(int error) {
    char buffer[256] = {};
    std::string text = fromStrerror(::strerror_r(error, buffer, sizeof buffer), buffer);
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace tevra
