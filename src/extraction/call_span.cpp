#include "extraction/call_span.h"

#include <string_view>

namespace tevra {

// A line of another form turns the span to texts for the rest of the file; the texts
// kept so far compare as they are.
void CallSpan::noteText(const char* begin, const char* lineEnd) {
    textOnly_ = true;
    const char* comma = static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(lineEnd - begin)));
    if (comma)
        comma = static_cast<const char*>(std::memchr(comma + 1, ',', static_cast<std::size_t>(lineEnd - comma - 1)));
    std::string_view call(begin, static_cast<std::size_t>((comma ? comma : lineEnd) - begin));
    if (first_.empty() || call < std::string_view(first_)) first_.assign(call);
    if (last_.empty() || call > std::string_view(last_)) last_.assign(call);
}

}  // namespace tevra
