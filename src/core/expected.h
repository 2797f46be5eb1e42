#pragma once
// A value or the reason there is none, for a failure the caller expects and decides on
// (a statement that fails when its object is already gone, a list the server would not
// give): the failure comes back from the call instead of being thrown and swallowed.

#include <utility>
#include <variant>

namespace tevra {

// The failure side of an Expected, as `return Unexpected{error};`.
template <typename E>
struct Unexpected {
    E error;
};
template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename T, typename E>
class [[nodiscard]] Expected {
public:
    // Implicit both, so that a function returns its value or `Unexpected{error}`.
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }
    // Only when hasValue(); std::bad_variant_access otherwise.
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T valueOr(T fallback) const { return hasValue() ? value() : std::move(fallback); }
    // Only when !hasValue().
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace tevra
