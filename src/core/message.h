#pragma once
// A message the logic wants shown, and its icon: one list and one face, shared by the
// logic that asks for a message and the faces that show it (a message box, a line on
// stdout or stderr, a test recorder). Plain C++: logic includes it without any widget.

#include <string>

namespace tevra {

// None: a box without an icon, as some of the windows show their outcome.
enum class MessageIcon { Information, Question, Critical, None };

// Every view interface of a run shows its messages through this one call. An empty
// title leaves the face's own (a box without a caption, no prefix on a line).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(MessageIcon icon, const std::string& title, const std::string& text) = 0;
};

}  // namespace tevra
