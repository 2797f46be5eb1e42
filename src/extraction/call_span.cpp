#include "extraction/call_span.h"

#include <string_view>

namespace tevra {

// The bytes back from the numbers they were read into.
std::string CallSpan::textOf(const Key& key) {
    uint64_t high = __builtin_bswap64(key.high), middle = __builtin_bswap64(key.middle);
    uint32_t low = __builtin_bswap32(key.low);
    std::string text(kCall, '\0');
    std::memcpy(text.data(), &high, sizeof high);
    std::memcpy(text.data() + 7, &middle, sizeof middle);
    std::memcpy(text.data() + 15, &low, sizeof low);
    return text;
}

// A line of another form turns the span to texts for the rest of the file; the texts
// kept so far compare as they are.
void CallSpan::noteText(const char* begin, const char* lineEnd) {
    if (!textOnly_ && keyed_) {
        first_ = textOf(firstKey_);
        last_ = textOf(lastKey_);
    }
    textOnly_ = true;
    const char* comma = static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(lineEnd - begin)));
    if (comma)
        comma = static_cast<const char*>(std::memchr(comma + 1, ',', static_cast<std::size_t>(lineEnd - comma - 1)));
    std::string_view call(begin, static_cast<std::size_t>((comma ? comma : lineEnd) - begin));
    if (first_.empty() || call < std::string_view(first_)) first_.assign(call);
    if (last_.empty() || call > std::string_view(last_)) last_.assign(call);
}

}  // namespace tevra
