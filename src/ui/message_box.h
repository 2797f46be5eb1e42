#pragma once
// Message boxes of every window go through here, so that window tests can answer them
// instead of a person.

#include "core/message.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace tevra::ui {

// Shows a message box with an OK button, or Yes and No buttons when yesNo is set.
// Returns the button pressed. An empty title means the program's title "Tevra".
// A question defaults to No (Enter and Esc answer No): a Yes that may double or
// destroy data is only ever a deliberate click.
QMessageBox::StandardButton messageBox(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                                       bool yesNo = false);

// A message of the logic (SessionView::showMessage and the runs' views), with an OK
// button.
void messageBox(QWidget* parent, MessageIcon icon, const std::string& title, const std::string& text);

// The box messageBox shows, not yet shown. A text of more lines than a box can hold on
// a small screen keeps its first paragraph above and the rest in a details area that
// scrolls (objectName "details"), so that the buttons stay on the screen.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, MessageIcon icon, const QString& caption,
                                            const QString& text, bool yesNo);

// Tests install a hook that records the message and gives the answer.
using MessageHook =
    std::function<QMessageBox::StandardButton(MessageIcon icon, const QString& title, const QString& text, bool yesNo)>;
void setMessageHook(MessageHook hook);

}  // namespace tevra::ui
