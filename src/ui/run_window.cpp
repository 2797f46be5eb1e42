#include "ui/run_window.h"

#include "ui/message_box.h"

namespace tevra::ui {

bool RunWindow::unloadWindow() { return run_->unloadWhenDone(); }

void RunWindow::sayAtEnd(MessageIcon icon, const QString& title, const QString& text) {
    said_.push_back({icon, title, text});
}

void RunWindow::sayAtEndFromRun(MessageIcon icon, const std::string& title, const std::string& text) {
    run_->bridge().post([this, icon, title = QString::fromStdString(title), shown = QString::fromStdString(text)] {
        sayAtEnd(icon, title, shown);
    });
}

void RunWindow::showWhatTheRunSaid() {
    std::vector<Said> said;
    said.swap(said_);
    for (const Said& message : said) messageBox(this, message.icon, message.title, message.text);
}

}  // namespace tevra::ui
