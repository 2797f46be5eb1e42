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

}  // namespace tevra::ui
