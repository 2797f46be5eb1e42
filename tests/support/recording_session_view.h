#pragma once
// A SessionView for tests: keeps every message and counts the other calls.

#include "session/session.h"

#include <string>
#include <vector>

namespace tevra::test {

class RecordingSessionView : public SessionView {
public:
    struct Message {
        MessageIcon icon;
        std::string title;
        std::string text;
    };
    void showMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
        messages.push_back({icon, title, text});
    }
    void hideLogin() override { ++loginHidden; }
    void offerSetup() override { ++setupOffered; }
    void refreshCommands() override { ++commandsRefreshed; }
    void showLogin() override { ++loginShown; }

    // Every message as "title: text", one a line.
    std::string allMessages() const {
        std::string all;
        for (const Message& m : messages) all += m.title + ": " + m.text + "\n";
        return all;
    }

    std::vector<Message> messages;
    int loginHidden = 0, setupOffered = 0, commandsRefreshed = 0, loginShown = 0;
};

}  // namespace tevra::test
