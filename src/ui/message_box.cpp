#include "ui/message_box.h"

namespace tevra::ui {

namespace {
MessageHook& hook() {
    static MessageHook h;
    return h;
}
}  // namespace

void setMessageHook(MessageHook h) { hook() = std::move(h); }

QMessageBox::StandardButton messageBox(QWidget* parent, Icon icon, const QString& title,
                                       const QString& text, bool yesNo) {
    const QString caption = title.isEmpty() ? QStringLiteral("Tevra") : title;
    if (hook())
        return hook()(icon, caption, text, yesNo);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(icon == Icon::Information ? QMessageBox::Information
                : icon == Icon::Question  ? QMessageBox::Question
                                          : QMessageBox::Critical);
    box.setStandardButtons(yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void messageBox(QWidget* parent, MessageIcon icon, const std::string& title, const std::string& text) {
    const Icon boxIcon = icon == MessageIcon::Information ? Icon::Information
                         : icon == MessageIcon::Question  ? Icon::Question
                                                          : Icon::Critical;
    messageBox(parent, boxIcon, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace tevra::ui
