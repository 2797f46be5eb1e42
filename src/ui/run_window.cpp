/*
 * Ties a window to its worker run: unloading is left to the run, and messages raised meanwhile
 * queue in said_ until one of the two show methods empties it.
 */
#include "ui/run_window.h"

#include "ui/message_box.h"

namespace tevra::ui {

bool RunWindow::unloadWindow() { return run_->unloadWhenDone(); }

void RunWindow::sayAtEnd(MessageIcon icon, const QString& title, const QString& text) {
    said_.push_back({icon, title, text});
}

void RunWindow::sayAtEndFromRun(MessageIcon icon, const std::string& title, const std::string& text) {
    // The texts are converted and captured by value, so the posted call does not depend on the
    // worker's strings.
    run_->bridge().post([this, icon, title = QString::fromStdString(title), shown = QString::fromStdString(text)] {
        sayAtEnd(icon, title, shown);
    });
}

void RunWindow::showWhatTheRunSaid() {
    std::vector<Said> said;
    // Emptied before the first box opens: a message added meanwhile joins said_, not the list
    // being walked.
    said.swap(said_);
    for (const Said& message : said) messageBox(this, message.icon, message.title, message.text);
}

void RunWindow::showWhatTheRunSaidTogether() {
    std::vector<Said> said;
    said.swap(said_);
    if (said.empty()) return;
    if (said.size() == 1) {
        messageBox(this, said.front().icon, said.front().title, said.front().text);
        return;
    }
    MessageIcon icon = MessageIcon::None;
    QString text = QStringLiteral("%1 Messages During the Run").arg(said.size());
    for (const Said& message : said) {
        if (message.icon == MessageIcon::Critical || icon == MessageIcon::None) icon = message.icon;
        text += QStringLiteral("\n\n") + message.text;
    }
    messageBox(this, icon, said.front().title, text);
}

}  // namespace tevra::ui
