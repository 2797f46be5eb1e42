#include "extraction/call_span.h"

#include <string_view>

namespace tevra {

namespace {

// The call of a line: its text up to the second comma, or all of it.
std::string_view callOf(const char* begin, const char* lineEnd) {
    // An empty line may come as a null pointer, which memchr must not be given.
    const char* comma =
        begin == lineEnd ? nullptr
                         : static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(lineEnd - begin)));
    if (comma)
        comma = static_cast<const char*>(std::memchr(comma + 1, ',', static_cast<std::size_t>(lineEnd - comma - 1)));
    return {begin, static_cast<std::size_t>((comma ? comma : lineEnd) - begin)};
}

}  // namespace

// A call of 7 to 23 characters before its second comma gives the form; shorter or longer
// ones are compared as texts.
bool CallSpan::learnForm(const char* begin, const char* end) {
    std::string_view call = callOf(begin, end);
    const std::ptrdiff_t formEnd = static_cast<std::ptrdiff_t>(call.size()) + 1;
    if (call.data() + call.size() == end || formEnd < 8 || formEnd > 24) return false;
    form_.end = formEnd;
    form_.middle = formEnd - 8 < 8 ? formEnd - 8 : 8;
    form_.commas = commaBits(begin);
    firstKey_ = lastKey_ = keyOf(begin);
    return true;
}

std::string CallSpan::textOf(const Key& key) const {
    char text[24];
    for (int i = 0; i < 3; ++i) {
        uint64_t word = textOrder(key.words[i]);
        std::memcpy(text + offset(i), &word, sizeof word);
    }
    return std::string(text, static_cast<std::size_t>(form_.end - 1));
}

// An empty line gives no call.
void CallSpan::noteText(const char* begin, const char* lineEnd) {
    std::string_view call = callOf(begin, lineEnd);
    if (call.empty()) return;
    if (firstText_.empty() || call < std::string_view(firstText_)) firstText_.assign(call);
    if (lastText_.empty() || call > std::string_view(lastText_)) lastText_.assign(call);
}

std::string CallSpan::first() const {
    if (form_.end == 0) return firstText_;
    std::string keyed = textOf(firstKey_);
    return firstText_.empty() || keyed < firstText_ ? keyed : firstText_;
}

std::string CallSpan::last() const {
    if (form_.end == 0) return lastText_;
    std::string keyed = textOf(lastKey_);
    return lastText_.empty() || lastText_ < keyed ? keyed : lastText_;
}

}  // namespace tevra
