/*
 * Measures the texts of a laid-out window with Qt's font metrics and style rectangles and reports
 * those that need more room than they have. clippedTexts walks the window's descendants; ownLack
 * picks the measurement by widget type, and an empty answer means the text fits. A text that fits
 * its own widget is then checked against the edges of its ancestors. Headers, tree items and the
 * title add their lines to the same vector directly. Sizes are read as they stand, so
 * showAndSettle has to run before the checks.
 */
#include "support/window/window_checks.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTreeWidget>

namespace tevra::test {

struct InterfaceFont::Saved {
    QFont font;
};

// The font is copied before setFont replaces it. Nested objects therefore unwind in reverse order,
// the inner one restoring the outer one's font.
InterfaceFont::InterfaceFont(int pointSize) : saved_(new Saved{QApplication::font()}) {
    QFont font = saved_->font;
    font.setPointSize(pointSize);
    QApplication::setFont(font);
}

InterfaceFont::~InterfaceFont() {
    QApplication::setFont(saved_->font);
    delete saved_;
}

void showAndSettle(QWidget& window) {
    window.show();
    // Handling one layout request can resize children and so post further events, which the next
    // round delivers. The fixed count keeps a window that goes on posting from holding the test
    // here.
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

namespace {

QString describe(const QWidget& widget, const QString& text, const QString& lack) {
    const QString name =
        widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : widget.objectName();
    return QStringLiteral("%1 \"%2\": %3").arg(name, text, lack);
}

// An empty string means it fits, and an equal size fits. One short dimension is enough: 80x16
// needed in 75x20 gives "needs 80x16, has 75x20".
QString lackOf(QSize needed, QSize has) {
    if (needed.width() <= has.width() && needed.height() <= has.height()) return QString();
    return QStringLiteral("needs %1x%2, has %3x%4")
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

// The size of a button's text as the style draws it, with "&" marking the access key.
QSize textSize(const QWidget& widget, const QString& text) {
    // With this flag "&Save" is measured as "Save": the marker takes no width.
    return widget.fontMetrics().size(Qt::TextShowMnemonic, text);
}

QString labelLack(const QLabel& label) {
    // A wrapped text has no single size, so the height it needs is asked for at the width the
    // label really has.
    if (label.wordWrap())
        return label.heightForWidth(label.width()) > label.height()
                   ? QStringLiteral("needs %1 high at width %2, has %3")
                         .arg(label.heightForWidth(label.width()))
                         .arg(label.width())
                         .arg(label.height())
                   : QString();
    // A label's size hint is its text's size with frame, margin and indent.
    return lackOf(label.sizeHint(), label.size());
}

// The rectangle the style gives the text of a check box, option button or push button.
QString buttonLack(const QAbstractButton& button, QStyle::SubElement contents) {
    // initFrom takes over only what any widget has, such as state, rectangle and font metrics.
    // Text and icon are filled in by hand because the style may use them to place the contents.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QRect area = button.style()->subElementRect(contents, &option, &button);
    // The icon shares the contents rectangle with the text, so its width and a gap of 4 come off:
    // 100 wide with a 16 wide icon leaves 80.
    if (!button.icon().isNull()) area.setWidth(area.width() - button.iconSize().width() - 4);
    return lackOf(textSize(button, button.text()), area.size());
}

// The edit field of a combo box against the item it shows.
QString comboLack(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.currentText = combo.currentText();
    const QRect field =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // The flags are 0 here, unlike for buttons: an "&" in an item counts as an ordinary character.
    return lackOf(combo.fontMetrics().size(0, combo.currentText()), field.size());
}

// Leaves `text` empty for a widget it reads no text from, which tells clippedTexts that there is
// nothing to check against the ancestors either.
QString ownLack(const QWidget& widget, QString& text) {
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        text = combo->currentText();
        return text.isEmpty() ? QString() : comboLack(*combo);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
        return text.isEmpty() ? QString() : labelLack(*label);
    }
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    if (button == nullptr || button->text().isEmpty()) return QString();
    text = button->text();
    if (qobject_cast<const QCheckBox*>(button)) return buttonLack(*button, QStyle::SE_CheckBoxContents);
    if (qobject_cast<const QRadioButton*>(button)) return buttonLack(*button, QStyle::SE_RadioButtonContents);
    if (qobject_cast<const QPushButton*>(button)) return buttonLack(*button, QStyle::SE_PushButtonContents);
    // Another kind of button, such as a QToolButton, is not measured itself, but its text is set
    // by now, so the cut by its ancestors is still checked.
    return QString();
}

// The part of `widget` that its ancestors up to `window` leave visible, in its own
// coordinates. A scroll area's viewport shows its contents by scrolling: it cuts nothing.
QRect visiblePart(const QWidget& widget, const QWidget& window) {
    QRect visible = widget.rect();
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area != nullptr && area->viewport() == parent) return widget.rect();
        // The parent's rectangle is moved into the widget's coordinates before the two are
        // intersected. A 100x20 widget at (10, 5) in an 80x50 parent meets the rectangle from
        // (-10, -5), which leaves 70x20.
        visible &= parent->rect().translated(-widget.mapTo(parent, QPoint(0, 0)));
        // The window is the last to cut; what it sits in itself, such as a workspace, does not
        // count.
        if (parent == &window) break;
    }
    return visible;
}

// The column captions of a list's header, each against its section's width.
void addHeaderLacks(const QHeaderView& header, std::vector<std::string>& clipped) {
    // The margin stands on both sides of a caption, hence twice.
    const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int section = 0; section < header.count(); ++section) {
        // A hidden section has size 0 and would otherwise be reported for its caption.
        if (header.isSectionHidden(section)) continue;
        const QString caption = header.model()->headerData(section, header.orientation()).toString();
        const int needed = header.fontMetrics().horizontalAdvance(caption) + margin;
        if (needed > header.sectionSize(section))
            clipped.push_back(
                describe(header, caption,
                         QStringLiteral("column needs %1, has %2").arg(needed).arg(header.sectionSize(section)))
                    .toStdString());
    }
}

// Each item text of a list of fixed items against its cell: a cell narrower than the
// item needs shows it cut short with "...".
void addItemLacks(const QTreeWidget& list, std::vector<std::string>& clipped) {
    const QAbstractItemModel& model = *list.model();
    // Without a parent index rowCount counts the top-level items, so the loop does not go down
    // into their children.
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            if (list.isColumnHidden(column)) continue;
            const QModelIndex index = model.index(row, column);
            const QString text = index.data().toString();
            // The hint comes from the item's delegate and so covers more than the bare text, such
            // as an icon and margins.
            const int needed = list.sizeHintForIndex(index).width();
            const int has = list.visualRect(index).width();
            if (!text.isEmpty() && needed > has)
                clipped.push_back(
                    describe(list, text, QStringLiteral("item needs %1, has %2").arg(needed).arg(has)).toStdString());
        }
    }
}

// A window's title beside the icon and the three buttons of a title bar, at the bold
// interface font most desktops draw titles in.
void addTitleLack(const QWidget& window, std::vector<std::string>& clipped) {
    // A window embedded in another is not a top-level window, and its title is not measured.
    if (!window.isWindow() || window.windowTitle().isEmpty()) return;
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Four squares, each 8 larger than the bold font's height: at a height of 17 they take 4 * 25
    // = 100.
    const int buttons = 4 * (metrics.height() + 8);
    const int needed = metrics.horizontalAdvance(window.windowTitle()) + buttons;
    if (needed > window.width())
        clipped.push_back(describe(window, window.windowTitle(),
                                   QStringLiteral("title needs %1, window has %2").arg(needed).arg(window.width()))
                              .toStdString());
}

}  // namespace

std::vector<std::string> clippedTexts(const QWidget& window) {
    std::vector<std::string> clipped;
    addTitleLack(window, clipped);
    for (const QWidget* widget : window.findChildren<const QWidget*>()) {
        // Asks whether the widget would show if the window did, so pages and controls hidden
        // inside the window are left out.
        if (!widget->isVisibleTo(&window)) continue;
        if (const auto* header = qobject_cast<const QHeaderView*>(widget);
            header != nullptr && header->orientation() == Qt::Horizontal) {
            addHeaderLacks(*header, clipped);
            // A horizontal header is finished here. A vertical one goes on, yields no text in
            // ownLack and is skipped below.
            continue;
        }
        if (const auto* list = qobject_cast<const QTreeWidget*>(widget)) addItemLacks(*list, clipped);
        QString text;
        const QString lack = ownLack(*widget, text);
        if (!lack.isEmpty()) {
            clipped.push_back(describe(*widget, text, lack).toStdString());
            // A text too large for its own widget is reported once, without a second line for
            // being cut by an ancestor.
            continue;
        }
        if (text.isEmpty()) continue;
        const QRect visible = visiblePart(*widget, window);
        if (visible != widget->rect())
            clipped.push_back(describe(*widget, text,
                                       QStringLiteral("cut to %1x%2 of %3x%4 by the window")
                                           .arg(visible.width())
                                           .arg(visible.height())
                                           .arg(widget->width())
                                           .arg(widget->height()))
                                  .toStdString());
    }
    return clipped;
}

QSize outerSize(const QWidget& window) {
    const QWidget* frame = window.parentWidget();
    // The class is compared by name, which needs no header of it. The subwindow draws its title
    // bar and border within its own area, so its size includes them.
    if (frame != nullptr && frame->inherits("QMdiSubWindow")) return frame->size();
    return window.size();
}

}  // namespace tevra::test
