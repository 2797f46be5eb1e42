/*
 * Builds the setup dialog in code and keeps one instance of it for the whole program.
 * showInstallPrompt creates it on first use, sizes, centres and shows it, and returns at once; the
 * answer arrives later through the button handlers. The dialog is also the view handed to the
 * setup, whose messages come back to it through showMessage.
 */
#include "schema/window/install_prompt.h"

#include "schema/first_time_setup.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tevra::ui {
namespace {

const char* const kPromptText =
    "After Installation of Tevra, This is the First Time You are logging In or your cdrhome database is "
    "damaged. Do you want to create the Basic Databases required by Tevra Automatically.";

QPushButton* makeButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(90);
    return button;
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect area = screen->availableGeometry();
    // On a 1920 by 1040 area the centre is (959,519); a 420 by 160 window has its own centre at
    // (209,79), so it moves to (750,440).
    window->move(area.center() - window->rect().center());
}

}  // namespace

// A tool window of its own: no task-bar entry, no parent, fixed size.
InstallPrompt::InstallPrompt(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(QStringLiteral("Install"));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    auto* text = new QLabel(QString::fromLatin1(kPromptText), this);
    text->setObjectName(QStringLiteral("lblText"));
    text->setWordWrap(true);
    text->setFixedWidth(380);
    layout->addWidget(text);
    layout->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* yes = makeButton("Command1", "Yes", this);
    QPushButton* no = makeButton("Command2", "No", this);
    yes->setDefault(true);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Ties the dialog's size to what the layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(yes, &QPushButton::clicked, this, &InstallPrompt::Command1_Click);
    connect(no, &QPushButton::clicked, this, &InstallPrompt::Command2_Click);
}

void InstallPrompt::Command1_Click() {
    // The prompt stays visible while the setup runs, as the owner of its messages.
    runFirstTimeSetup(session(), *this);
    hide();
}

void InstallPrompt::Command2_Click() { hide(); }

void InstallPrompt::showMessage(MessageIcon icon, const std::string& title, const std::string& text) {
    messageBox(this, icon, title, text);
}

InstallPrompt* showInstallPrompt() {
    // QPointer turns null when the dialog is deleted, so a later call makes a new one.
    static QPointer<InstallPrompt> prompt;
    if (prompt.isNull()) {
        prompt = new InstallPrompt;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, prompt.data(), &QObject::deleteLater);
    }
    // The size must be settled first, because centring uses the window's rectangle.
    prompt->adjustSize();
    centreOnScreen(prompt);
    prompt->show();
    prompt->raise();
    return prompt;
}

}  // namespace tevra::ui
