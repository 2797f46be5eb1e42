#pragma once
// The icon of a message: the one list, shared by the logic that asks for a message and
// the faces that show it (a message box, a line on stdout or stderr, a test recorder).
// Plain C++: logic includes it without any widget.

namespace tevra {

enum class MessageIcon { Information, Question, Critical };

namespace ui {
using Icon = MessageIcon;
}  // namespace ui

}  // namespace tevra
