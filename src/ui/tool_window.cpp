#include "ui/tool_window.h"

#include "ui/colours.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace tevra::ui {

ToolWindow::ToolWindow(const QString& name, const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    auto* band = new QWidget(this);
    band_ = band;
    band->setObjectName("titleBand");
    band->setAutoFillBackground(true);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(6, 2, 2, 2);
    lblTitle_ = new QLabel(title, band);
    lblTitle_->setObjectName("lblTitle");
    lblTitle_->setAlignment(Qt::AlignCenter);
    QFont f = lblTitle_->font();
    f.setPointSize(14);
    f.setBold(true);
    lblTitle_->setFont(f);
    cmdHide_ = new QPushButton("X", band);
    cmdHide_->setObjectName("cmdHide");
    // Square, and as tall as its letter needs at the interface font.
    const int side = std::max(22, cmdHide_->sizeHint().height());
    cmdHide_->setFixedSize(side, side);
    cmdHide_->setToolTip("Hide");
    // A click hides the window; Tab never lands on "X", where a Space meant for the
    // window's own controls would hide it.
    cmdHide_->setFocusPolicy(Qt::NoFocus);
    bandLayout->addWidget(lblTitle_, 1);
    bandLayout->addWidget(cmdHide_);
    outer->addWidget(band);

    auto* content = new QWidget(this);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(content, 1);

    setTitleColour(QColor(0, 64, 64));
    connect(cmdHide_, &QPushButton::clicked, this, &ToolWindow::onHide);
}

void ToolWindow::setTitleColour(const QColor& colour) {
    QPalette pal = band_->palette();
    pal.setColor(QPalette::Window, colour);
    // The band's own colours: a dark desktop palette must not darken its text.
    pal.setColor(QPalette::WindowText, kTitleBandText);
    band_->setPalette(pal);
    lblTitle_->setPalette(pal);
    edge_ = colour;
    // The edge is painted from edge_ and not from a palette, so it needs a repaint of its own.
    update();
}

void ToolWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(edge_);
    // A one-pixel outline reaches one pixel beyond the given width and height: a 100 by 50 window
    // passes 99 by 49, so that the right and bottom lines fall on column 99 and row 49.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ToolWindow::onHide() {
    // A refusal leaves the put-away mark as it was and sends no signal.
    if (!canHide()) return;
    putAway();
    emit hidden();
}

void ToolWindow::showEvent(QShowEvent* event) {
    putAway_ = false;
    QWidget::showEvent(event);
}

void ToolWindow::putAway() {
    putAway_ = true;
    hideWindow();
}

void ToolWindow::hideWindow() {
    QWidget* frame = parentWidget();
    // Inside a QMdiArea the window sits in a sub-window frame: hide that.
    if (frame && frame->inherits("QMdiSubWindow"))
        frame->hide();
    else
        hide();
}

}  // namespace tevra::ui
