#include "ui/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tevra::ui {
namespace {

// Every question answers No to Enter and Esc: a Yes that may double or destroy data is
// only ever a deliberate click.
TEST(MessageBox, AQuestionDefaultsToNo) {
    const auto box = makeMessageBox(nullptr, MessageIcon::Question, "Tevra", "Import them a second time?", true);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    EXPECT_EQ(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
}

// A short message under a long caption is as wide as its caption at 9 to 14 point, and
// a short text has no details area.
TEST(MessageBox, TheCaptionIsWholeAtEveryFontSize) {
    const QFont before = QApplication::font();
    const QString caption = QStringLiteral("Morvil Oven - Morvil Report");
    for (int points = 9; points <= 14; ++points) {
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        const auto box = makeMessageBox(nullptr, MessageIcon::Information, caption, "3 Records Written", false);
        box->show();
        QApplication::processEvents();
        EXPECT_GE(box->width(), QFontMetrics(font).horizontalAdvance(caption)) << points << " pt";
        EXPECT_EQ(box->findChild<QPlainTextEdit*>("details"), nullptr);
        box->hide();
    }
    QApplication::setFont(before);
}

}  // namespace
}  // namespace tevra::ui
