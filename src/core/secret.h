#pragma once
// A password held once: every copy of a Secret shares the one text, and the text is
// overwritten when the last holder lets it go. A sign-in travels by value into each
// run; signing out drops the session's hold, and the password is gone from memory as
// soon as the last run that still uses it has ended, not whenever its copies happen to
// be freed.

#include <memory>
#include <string>

namespace tevra {

class Secret {
public:
    Secret() = default;
    // Takes the text; the caller's own copy, if any, is its own to wipe.
    Secret(std::string text);  // NOLINT: a password is given as text wherever a sign-in is made
    Secret(const char* text) : Secret(std::string(text)) {}  // NOLINT: the same

    const std::string& text() const;
    bool empty() const { return text().empty(); }
    friend bool operator==(const Secret& secret, const std::string& text) { return secret.text() == text; }
    // Whether two copies hold the one text (the tests ask).
    bool sharedWith(const Secret& other) const { return held_ == other.held_; }

private:
    struct Held;
    std::shared_ptr<const Held> held_;
};

}  // namespace tevra
