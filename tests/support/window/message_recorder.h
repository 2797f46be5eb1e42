#pragma once
// Answers the message boxes of the windows under test and keeps what they said.

#include "ui/message_box.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tevra::test {

struct ShownMessage {
    MessageIcon icon;
    QString title;
    QString text;
    bool yesNo;
};

// Installs itself as the message hook while it lives. Yes/No boxes get `answer`.
class MessageRecorder {
public:
    explicit MessageRecorder(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer) {
        ui::setMessageHook([this](MessageIcon icon, const QString& title, const QString& text, bool yesNo) {
            messages.push_back({icon, title, text, yesNo});
            return yesNo ? answer_ : QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { ui::setMessageHook(nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    QStringList texts() const {
        QStringList all;
        for (const ShownMessage& m : messages)
            all << m.text;
        return all;
    }

    std::vector<ShownMessage> messages;

private:
    QMessageBox::StandardButton answer_;
};

}  // namespace tevra::test
