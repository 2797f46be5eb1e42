/*
 * Asks before a table is emptied or a table or database is dropped, then carries out what was
 * agreed and brings the windows up to date. EmptyOrDrop takes the current database and table from
 * the shared window state, has a Confirmation prepared and puts it into the question window that
 * the owner holds. That window is not modal, so it acts on its own copy of the Confirmation and
 * not on the shared state. After a Yes the order counts: the dropped object is forgotten first,
 * because the command states and the explorer's title are both read from the shared state.
 */
#include "dbtools/window/empty_drop.h"

#include "dbtools/window/explorer_window.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/window_host.h"
#include "ui/window_state.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tevra::ui {
namespace {

// The button is found by its tooltip and the menu entry by its name, so a changed text in either
// place breaks the link without an error: an action that is not found is skipped.
void setEnabled(WindowHost& host, const char* tooltip, const char* menuName, bool enabled) {
    if (QAction* button = host.toolbarButton(QString::fromLatin1(tooltip))) button->setEnabled(enabled);
    if (QAction* entry = host.menuCommand(QString::fromLatin1(menuName))) entry->setEnabled(enabled);
}

void setVisible(WindowHost& host, const char* name, bool visible) {
    if (QAction* entry = host.menuCommand(QString::fromLatin1(name))) entry->setVisible(visible);
}

// The explorer, when it is open, shows the lists again after a change.
void reloadExplorer(QWidget* owner, const Confirmation& done) {
    auto* explorer = owner ? owner->findChild<mdiExp*>(QStringLiteral("mdiExp")) : nullptr;
    if (explorer != nullptr)
        explorer->ShowAfterChange(QString::fromStdString(done.database), done.operation == DbOperation::DropDatabase);
}

QLabel* captionLabel(int number, int pointSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblCap%1").arg(number));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    if (pointSize > 0) font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

frmDBOP::frmDBOP(WindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), host_(host) {
    setObjectName(QStringLiteral("frmDBOP"));
    setModal(false);
    auto* column = new QVBoxLayout(this);
    // pointSize() is -1 for a font sized in pixels, hence the fixed 16; a font of 9 points gives
    // 15.
    const int large = font().pointSize() > 0 ? font().pointSize() + 6 : 16;
    for (int number = 1; number <= 5; ++number) {
        QLabel* label = captionLabel(number, number == 3 ? large : 0, number == 2 || number == 4, this);
        captions_.push_back(label);
        column->addWidget(label);
    }
    // Label 4 shows the object's name. Left to itself, Qt would render a name that looks like
    // markup as rich text instead of showing its characters.
    caption(4)->setTextFormat(Qt::PlainText);
    caption(4)->setWordWrap(true);
    cmdGo_ = new QPushButton(QStringLiteral("Yes"), this);
    cmdGo_->setObjectName(QStringLiteral("cmdGo"));
    cmdNo_ = new QPushButton(QStringLiteral("No"), this);
    cmdNo_->setObjectName(QStringLiteral("cmdNo"));
    // Enter answers No: a slip of the key never empties or drops anything.
    cmdGo_->setAutoDefault(false);
    // Qt lets an auto-default button become the default while it has the focus. Yes has given that
    // up above, so No stays the default even after the user tabs to Yes.
    cmdNo_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdGo_);
    buttons->addWidget(cmdNo_);
    buttons->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
    colourCaptions();
    connect(cmdGo_, &QPushButton::clicked, this, &frmDBOP::Confirm);
    connect(cmdNo_, &QPushButton::clicked, this, &frmDBOP::Decline);
}

// Red for what is done, green for the kind of object, blue for its name; lighter
// shades on a dark desktop so that they stay readable.
void frmDBOP::colourCaptions() {
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor colours[] = {dark ? QColor(255, 110, 110) : QColor(192, 0, 0),
                              dark ? QColor(110, 220, 110) : QColor(0, 128, 0),
                              dark ? QColor(140, 170, 255) : QColor(0, 0, 192)};
    for (int number = 2; number <= 4; ++number) {
        QPalette colour = caption(number)->palette();
        // Labels 2 to 4 map to colours 0 to 2. Only the text colour of each label's palette is
        // replaced.
        colour.setColor(QPalette::WindowText, colours[number - 2]);
        caption(number)->setPalette(colour);
    }
}

void frmDBOP::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A switch of the desktop between light and dark arrives here. The labels get palettes of
    // their own and the dialog's stays untouched, so this does not trigger itself.
    if (event->type() == QEvent::PaletteChange) colourCaptions();
}

void frmDBOP::Prepare(const Confirmation& confirmation) {
    confirmation_ = confirmation;
    setWindowTitle(QString::fromStdString(confirmation.title()));
    const std::string texts[] = {confirmation.caption1(), confirmation.caption2(), confirmation.caption3(),
                                 confirmation.caption4(), confirmation.caption5()};
    for (int number = 1; number <= 5; ++number) caption(number)->setText(QString::fromStdString(texts[number - 1]));
    // Wide enough for the title bar to show the title whole beside its icon and
    // buttons ("Drop Database", not "Drop ... base").
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QMargins margins = layout()->contentsMargins();
    // With a title 100 pixels wide, a font height of 16 and side margins of 9 each, label 1 gets
    // at least 100 + 5 * 24 - 18 = 202 pixels, and the fixed-size layout widens the window with
    // it.
    caption(1)->setMinimumWidth(metrics.horizontalAdvance(windowTitle()) + 5 * (metrics.height() + 8) - margins.left() -
                                margins.right());
}

void frmDBOP::Confirm() {
    hide();
    // On a failure the shared state, the commands and the explorer stay as they were; they are
    // touched only once the statement has gone through.
    try {
        runConfirmed(session().connection(), confirmation_);
    } catch (const std::exception& failure) {
        messageBox(parentWidget(), MessageIcon::Critical, QString(), QString::fromStdString(failure.what()));
        return;
    }
    forgetDropped(sharedWindowState().currentDatabase, sharedWindowState().currentTable, confirmation_);
    UpdateEmptyDropCommands(host_);
    reloadExplorer(parentWidget(), confirmation_);
}

void frmDBOP::Decline() { hide(); }

frmDBOP* confirmationWindow(QWidget* owner) {
    return owner ? owner->findChild<frmDBOP*>(QStringLiteral("frmDBOP"), Qt::FindDirectChildrenOnly) : nullptr;
}

void EmptyOrDrop(int code, WindowHost& host, QWidget* owner) {
    // The cast to DbOperation below relies on this range check; another code is ignored without a
    // message.
    if (code < 1 || code > 3) return;
    const WindowState& state = sharedWindowState();
    Confirmation confirmation;
    try {
        confirmation = prepareConfirmation(session().connection(), static_cast<DbOperation>(code),
                                           state.currentDatabase, state.currentTable);
    } catch (const std::exception& failure) {
        messageBox(owner, MessageIcon::Critical, QString(), QString::fromStdString(failure.what()));
        return;
    }
    frmDBOP* window = confirmationWindow(owner);
    if (window == nullptr) window = new frmDBOP(host, owner);
    window->Prepare(confirmation);
    // The new texts change the size, so it is settled before the centre is worked out. A 300 by
    // 200 window on a free area of 1920 by 1040 goes to (959 - 149, 519 - 99) = (810, 420).
    window->adjustSize();
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
}

void UpdateEmptyDropCommands(WindowHost& host) {
    const bool database = !sharedWindowState().currentDatabase.empty();
    // A table name left over without a database does not count as a table.
    const bool table = database && !sharedWindowState().currentTable.empty();
    setEnabled(host, "Drop Database", "menDDB", database);
    setEnabled(host, "Empty Table", "menEmpty", table);
    setEnabled(host, "Drop Table", "menDTBL", table);
    setVisible(host, "PopEmpty", table);
    setVisible(host, "PopDTB", table);
}

}  // namespace tevra::ui
