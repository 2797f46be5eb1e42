#include "ui/path_box.h"

#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace tevra::ui {

void fitPathBox(QLineEdit* box, int widest) {
    const int text = box->fontMetrics().horizontalAdvance(box->text());
    // The frame and the text margins of the style around the text.
    const int frame = 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) + 12;
    box->setMinimumWidth(std::min(text + frame, widest));
    box->setCursorPosition(0);
}

}  // namespace tevra::ui
