#pragma once
// The icon of a message: the one list, shared by the logic that asks for a message and
// the faces that show it (a message box, a line on stdout or stderr, a test recorder).
// Plain C++: logic includes it without any widget.

namespace tevra {

// None: a box without an icon, as some of the windows show their outcome.
enum class MessageIcon { Information, Question, Critical, None };

namespace ui {
using Icon = MessageIcon;
}  // namespace ui

}  // namespace tevra
