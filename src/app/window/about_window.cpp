/*
 * Builds the About window and supplies the program's version texts. The constructor lays a picture
 * beside a column of name, purpose and a grid of facts, then puts the button row below. The grid's
 * rows come from addLabel, which returns the value label so that the caller can give it an object
 * name.
 */
#include "app/window/about_window.h"

#include "platform/program.h"
#include "session/db.h"
#include "ui/colours.h"
#include "ui/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace tevra::ui {
namespace {

// The labels are made without a parent; the widget that finally holds the grid's layout takes them
// over and deletes them with itself.
QLabel* addLabel(QGridLayout* grid, int row, const QString& name, const QString& value) {
    auto* caption = new QLabel(name);
    // Dark teal on a light palette; a light teal where the desktop is dark.
    QPalette colours = caption->palette();
    colours.setColor(QPalette::WindowText,
                     readableOn(colours.color(QPalette::Window), QColor(0x3b, 0x5a, 0x5a), QColor(0x9c, 0xc8, 0xc8)));
    caption->setPalette(colours);
    auto* text = new QLabel(value);
    // Lets the user select a value with the mouse and copy it, such as a version number.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(text, row, 1);
    return text;
}

}  // namespace

// The version is fixed at compile time, and the macro must expand to a string literal for
// QStringLiteral to accept it.
QString programVersion() { return QStringLiteral(TEVRA_VERSION); }

QString programCaption() {
    // Keeps the first two parts of the version: "2.3.1" gives 2.3 after the title, and a bare "2"
    // gives 2.0 through the default.
    const QStringList parts = programVersion().split(QLatin1Char('.'));
    return QString::fromLatin1(kProgramTitle) + QLatin1Char(' ') + parts.value(0) + QLatin1Char('.') +
           parts.value(1, QStringLiteral("0"));
}

AboutWindow::AboutWindow(QWidget* parent)
    : ToolWindow(QStringLiteral("mdiAbout"), QStringLiteral("About Tevra"), parent) {
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("imgProgram"));
    picture->setPixmap(programPicture(96));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
    row->addSpacing(16);

    auto* text = new QVBoxLayout;
    auto* name = new QLabel(QString::fromLatin1(kProgramTitle));
    QFont big = name->font();
    big.setPointSize(20);
    big.setBold(true);
    name->setFont(big);
    text->addWidget(name);
    auto* purpose = new QLabel(
        QStringLiteral("Decodes the call data records of the telephone exchanges and builds the monthly CDR tables "
                       "for billing."));
    purpose->setWordWrap(true);
    text->addWidget(purpose);
    text->addSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    // The value column takes the spare width, so captions stay narrow and long values have room
    // before they wrap.
    grid->setColumnStretch(1, 1);
    addLabel(grid, 0, QStringLiteral("Version"), programVersion())->setObjectName(QStringLiteral("lblVersion"));
    addLabel(grid, 1, QStringLiteral("Licence"),
             QStringLiteral("Proprietary \u2014 for the operator's billing staff only."))
        ->setObjectName(QStringLiteral("lblLicence"));
    // qVersion reports the Qt library loaded at run time, which can differ from the one compiled
    // against.
    addLabel(grid, 2, QStringLiteral("Qt"), QString::fromLatin1(qVersion()))->setObjectName(QStringLiteral("lblQt"));
    addLabel(grid, 3, QStringLiteral("MariaDB Connector/C"), QString::fromStdString(connectorVersion()))
        ->setObjectName(QStringLiteral("lblConnector"));
    text->addLayout(grid);
    // The stretch takes the spare height, keeping the texts together at the top.
    text->addStretch(1);
    row->addLayout(text, 1);
    body()->addLayout(row);

    auto* buttons = new QHBoxLayout;
    // A stretch ahead of the button pushes it to the right edge.
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, OK also answers the Enter key in a dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutWindow::hideWindow);
    buttons->addWidget(ok);
    body()->addLayout(buttons);
    resize(580, 300);
}

}  // namespace tevra::ui
