#include "core/secret.h"

#include <algorithm>

namespace tevra {

struct Secret::Held {
    explicit Held(std::string value) : text(std::move(value)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // A volatile write the compiler may not drop as a dead store.
    ~Held() {
        volatile char* bytes = const_cast<volatile char*>(text.data());
        std::fill(bytes, bytes + text.size(), '\0');
    }
    std::string text;
};

Secret::Secret(std::string text) {
    if (!text.empty()) held_ = std::make_shared<const Held>(std::move(text));
}

const std::string& Secret::text() const {
    static const std::string none;
    return held_ ? held_->text : none;
}

}  // namespace tevra
