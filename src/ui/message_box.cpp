#include "ui/message_box.h"

#include "platform/program.h"
#include "ui/tool_window.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpacerItem>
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

// Lines a box shows in its text before the rest goes into the details area: at 12
// point on a 600-pixel screen the box and its buttons still fit.
constexpr int kLinesInText = 12;

struct Split {
    QString head;
    QString details;
};

// The first paragraph (up to the first empty line, else the first line) says what the
// list is; the list itself goes into the details area.
Split splitLongText(const QString& text) {
    const QString lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lines.count(QLatin1Char('\n')) < kLinesInText) return {text, QString()};
    qsizetype cut = lines.indexOf(QStringLiteral("\n\n"));
    qsizetype rest = cut + 2;
    if (cut < 0 || cut > lines.size() / 2) {
        cut = lines.indexOf(QLatin1Char('\n'));
        rest = cut + 1;
    }
    return {lines.left(cut), lines.mid(rest)};
}

// A read-only list under the text, as high as the screen leaves room for, scrolling.
void addDetailsArea(QMessageBox& box, const QString& details) {
    auto* area = new QPlainTextEdit(details, &box);
    area->setObjectName(QStringLiteral("details"));
    area->setReadOnly(true);
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
    const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QFontMetrics metrics = area->fontMetrics();
    const int wanted = (static_cast<int>(details.count(QLatin1Char('\n'))) + 2) * metrics.lineSpacing() + 12;
    // The box's text, its buttons and its frame take the other half of a small screen.
    area->setFixedHeight(qMin(wanted, room.height() / 2));
    area->setMinimumWidth(qMin(metrics.averageCharWidth() * 70, room.width() * 2 / 3));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (grid == nullptr || buttons == nullptr) return;
    // Between the text and the buttons, which move down a row.
    grid->removeWidget(buttons);
    const int row = grid->rowCount();
    grid->addWidget(area, row, 1, 1, qMax(1, grid->columnCount() - 1));
    grid->addWidget(buttons, row + 1, 0, 1, grid->columnCount());
}

// A short text would make the box narrower than its caption ("Morvil Oven - Morvil
// Report"), which the title bar then cuts: the box is at least as wide as the caption
// with room for the title bar's buttons.
void keepCaptionWhole(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const QFontMetrics metrics(QGuiApplication::font());
    const int width = metrics.horizontalAdvance(caption) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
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
    return static_cast<QMessageBox::StandardButton>(makeMessageBox(parent, icon, caption, text, yesNo)->exec());
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, MessageIcon icon, const QString& caption,
                                            const QString& text, bool yesNo) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(caption);
    box->setIcon(icon == MessageIcon::Information ? QMessageBox::Information
                 : icon == MessageIcon::Question  ? QMessageBox::Question
                 : icon == MessageIcon::None      ? QMessageBox::NoIcon
                                                  : QMessageBox::Critical);
    box->setStandardButtons(yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    if (yesNo) {
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    const Split split = splitLongText(text);
    box->setText(split.head);
    if (!split.details.isEmpty()) addDetailsArea(*box, split.details);
    keepCaptionWhole(*box, caption);
    return box;
}

void messageBox(QWidget* parent, MessageIcon icon, const std::string& title, const std::string& text) {
    messageBox(parent, icon, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace tevra::ui
