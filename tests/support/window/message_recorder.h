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
// Recorders nest: one made inside a test takes the boxes until it goes, then the
// fixture's takes them again.
class MessageRecorder {
public:
    explicit MessageRecorder(QMessageBox::StandardButton answer = QMessageBox::Yes)
        : answer_(answer), previous_(current()) {
        current() = this;
        ui::setMessageHook([](MessageIcon icon, const QString& title, const QString& text, bool yesNo) {
            MessageRecorder& recorder = *current();
            recorder.messages.push_back({icon, title, text, yesNo});
            return yesNo ? recorder.answer_ : QMessageBox::Ok;
        });
    }
    ~MessageRecorder() {
        current() = previous_;
        if (previous_ == nullptr) ui::setMessageHook(nullptr);
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    QStringList texts() const {
        QStringList all;
        for (const ShownMessage& m : messages) all << m.text;
        return all;
    }

    std::vector<ShownMessage> messages;

private:
    static MessageRecorder*& current() {
        static MessageRecorder* recorder = nullptr;
        return recorder;
    }

    QMessageBox::StandardButton answer_;
    MessageRecorder* previous_;
};

}  // namespace tevra::test
