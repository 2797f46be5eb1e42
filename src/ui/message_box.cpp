#include "ui/message_box.h"

#include "platform/program.h"
#include "ui/tool_window.h"

#include <QGuiApplication>
#include <cstdio>

namespace tevra::ui {

namespace {
MessageHook& hook() {
    static MessageHook h;
    return h;
}

// A message of a window that was put away (its run goes on hidden) pops up over
// another window: its title says which window speaks.
QString captionFor(const QWidget* parent, const QString& title) {
    QString caption = title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title;
    for (const QWidget* widget = parent; widget != nullptr; widget = widget->parentWidget()) {
        if (const auto* window = qobject_cast<const ToolWindow*>(widget))
            return window->isPutAway() ? window->windowTitle() + QStringLiteral(" - ") + caption : caption;
    }
    return caption;
}

}  // namespace

void setMessageHook(MessageHook h) { hook() = std::move(h); }

QMessageBox::StandardButton messageBox(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                                       bool yesNo) {
    const QString caption = captionFor(parent, title);
    if (hook()) return hook()(icon, caption, text, yesNo);
    // Without a screen nobody can answer a modal box: say it on stderr and take the
    // cautious answer instead of waiting for ever.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return yesNo ? QMessageBox::No : QMessageBox::Ok;
    }
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(icon == MessageIcon::Information ? QMessageBox::Information
                : icon == MessageIcon::Question  ? QMessageBox::Question
                : icon == MessageIcon::None      ? QMessageBox::NoIcon
                                                 : QMessageBox::Critical);
    box.setStandardButtons(yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void messageBox(QWidget* parent, MessageIcon icon, const std::string& title, const std::string& text) {
    messageBox(parent, icon, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace tevra::ui
