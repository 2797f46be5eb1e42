/*
 * Draws a page with a coloured, lettered band for a file family and keeps the finished icon for
 * later calls. The label is both the text on the band and the cache key, so families with the same
 * label share one icon, and a new family needs a label of its own to get its own picture. The
 * cache is a static hash without a lock and pixmaps belong to the GUI thread, so calls must come
 * from there.
 */
#include "extraction/window/file_type_icons.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tevra::ui {

namespace {

struct FamilyPicture {
    const char* label;
    QColor colour;
};

FamilyPicture pictureOf(FileFamily family) {
    switch (family) {
    case FileFamily::Ocb:
        return {"OCB", QColor(0x2e, 0x7d, 0x32)};
    case FileFamily::Cdot34:
    case FileFamily::Cdot38:
        return {"CD", QColor(0xef, 0x6c, 0x00)};
    case FileFamily::E10b:
        return {"E10", QColor(0x15, 0x65, 0xc0)};
    case FileFamily::Axe:
        return {"AXE", QColor(0x6a, 0x1b, 0x9a)};
    case FileFamily::FiveEss:
        return {"5E", QColor(0xc6, 0x28, 0x28)};
    case FileFamily::Ewsd:
        return {"EW", QColor(0x00, 0x69, 0x5c)};
    // Unknown leaves the switch and gets the grey picture, as does a value outside the listed
    // ones.
    case FileFamily::Unknown:
        break;
    }
    return {"?", QColor(0x75, 0x75, 0x75)};
}

QPixmap drawPage(const FamilyPicture& picture, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal fold = s * 0.28;
    QPainterPath page;
    page.moveTo(s * 0.12, s * 0.04);
    page.lineTo(s * 0.88 - fold, s * 0.04);
    page.lineTo(s * 0.88, s * 0.04 + fold);
    page.lineTo(s * 0.88, s * 0.96);
    page.lineTo(s * 0.12, s * 0.96);
    page.closeSubpath();
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), s / 32.0));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
    QPainterPath corner;
    corner.moveTo(s * 0.88 - fold, s * 0.04);
    corner.lineTo(s * 0.88 - fold, s * 0.04 + fold);
    corner.lineTo(s * 0.88, s * 0.04 + fold);
    corner.closeSubpath();
    painter.drawPath(corner);

    const QRectF band(s * 0.02, s * 0.48, s * 0.96, s * 0.40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture.colour);
    painter.drawRoundedRect(band, s * 0.08, s * 0.08);
    QFont font("Sans Serif");
    font.setBold(true);
    // Three-letter labels get a smaller share of the band's height. At size 32 the band is 12.8
    // high, so "OCB" gets 8 pixels and "CD" 10; at size 16 both come out below 6 and are raised to
    // 6.
    font.setPixelSize(qMax(6, int(band.height() * (qstrlen(picture.label) > 2 ? 0.70 : 0.85))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, QString::fromLatin1(picture.label));
    return pixmap;
}

}  // namespace

QIcon fileTypeIcon(FileFamily family) {
    static QHash<QString, QIcon> cache;
    const FamilyPicture picture = pictureOf(family);
    const QString key = QString::fromLatin1(picture.label);
    auto found = cache.find(key);
    if (found != cache.end()) return *found;
    QIcon icon;
    for (int size : {16, 24, 32, 48}) icon.addPixmap(drawPage(picture, size));
    cache.insert(key, icon);
    return icon;
}

}  // namespace tevra::ui
