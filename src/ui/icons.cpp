/*
 * Paints the program's pictures with QPainter. For a toolbar picture, drawingOf turns the enum
 * value into a drawing function, paintOnGrid runs it on a scaled transparent pixmap, and greyed
 * derives the disabled look from the result. The drawing functions combine shared shapes such as a
 * cylinder, a table and badges, measured in grid units; later shapes cover earlier ones, so the
 * order of calls decides what lies on top. The banner, the tile and the program picture do without
 * the grid, and the banner embeds the program picture.
 */
#include "ui/icons.h"

#include "platform/program.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace tevra::ui {
namespace {

// Every picture is drawn on a 24 x 24 grid and scaled to the size asked for.
constexpr double kGrid = 24.0;

const QColor kOutline(0x1d, 0x3a, 0x3a);
const QColor kTeal(0x13, 0x8a, 0x86);
const QColor kTealLight(0x5c, 0xc3, 0xbd);
const QColor kTealDark(0x0b, 0x5e, 0x5b);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kRed(0xd0, 0x39, 0x2b);
const QColor kAmber(0xf0, 0xa0, 0x30);
const QColor kBlue(0x2d, 0x6f, 0xc4);
const QColor kSteel(0x56, 0x65, 0x6a);

using Drawing = std::function<void(QPainter&)>;

QPixmap paintOnGrid(int size, const Drawing& draw) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // kGrid is a double, so sizes that are no multiple of 24 scale exactly: 36 pixels give 1.5.
    // Pen widths and font sizes are scaled along with the shapes.
    p.scale(size / kGrid, size / kGrid);
    draw(p);
    return pixmap;
}

QPen outlinePen(double width = 1.0) { return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void drawCylinder(QPainter& p, const QRectF& r, const QColor& colour) {
    // The lid is a flat ellipse, and half of it lies above the point where the straight sides
    // begin, hence the lid / 2 offsets. A height of 19 gives a lid of 5.32.
    const double lid = r.height() * 0.28;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + lid / 2);
    body.lineTo(r.left(), r.bottom() - lid / 2);
    // arcTo takes degrees, counter-clockwise from three o'clock: from 180 over 180 more follows
    // the bottom from the left side to the right, and the later arc from 0 returns over the top.
    body.arcTo(QRectF(r.left(), r.bottom() - lid, r.width(), lid), 180, 180);
    body.lineTo(r.right(), r.top() + lid / 2);
    body.arcTo(QRectF(r.left(), r.top(), r.width(), lid), 0, 180);
    body.closeSubpath();
    QLinearGradient shade(r.left(), 0, r.right(), 0);
    shade.setColorAt(0, colour.darker(130));
    shade.setColorAt(0.4, colour.lighter(125));
    shade.setColorAt(1, colour.darker(150));
    p.setPen(outlinePen());
    p.setBrush(shade);
    p.drawPath(body);
    p.setBrush(colour.lighter(150));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), lid));
    p.setBrush(Qt::NoBrush);
    QPen band(colour.darker(170), 0.8);
    p.setPen(band);
    const double third = (r.height() - lid) / 3;
    // drawArc counts in sixteenths of a degree, unlike arcTo. Each band is the lower half of the
    // lid's ellipse moved down; for a height of 19 the steps are 4.56 and 9.12.
    for (int i = 1; i <= 2; ++i) p.drawArc(QRectF(r.left(), r.top() + i * third, r.width(), lid), 180 * 16, 180 * 16);
}

void drawTable(QPainter& p, const QRectF& r) {
    p.setPen(outlinePen());
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 1.2, 1.2);
    const double header = r.height() * 0.28;
    QPainterPath top;
    top.addRoundedRect(QRectF(r.left(), r.top(), r.width(), header), 1.2, 1.2);
    p.setBrush(kTeal);
    p.drawPath(top);
    p.setPen(QPen(kTealLight.darker(120), 0.7));
    // Three rows share what the header leaves, so two lines divide them: a table 15 high has a
    // header of 4.2 and rows of 3.6.
    const double rowHeight = (r.height() - header) / 3;
    for (int i = 1; i < 3; ++i) {
        const double y = r.top() + header + i * rowHeight;
        // The 0.8 at both ends keeps the lines off the outline.
        p.drawLine(QPointF(r.left() + 0.8, y), QPointF(r.right() - 0.8, y));
    }
    const double x = r.left() + r.width() * 0.38;
    p.drawLine(QPointF(x, r.top() + header), QPointF(x, r.bottom() - 0.8));
}

void drawBadgeDisc(QPainter& p, const QPointF& centre, double radius, const QColor& colour) {
    // The bright point sits up and to the left of the middle, which makes the disc look round. The
    // gradient's 1.4 radii nearly reach the far edge, about 1.47 radii away.
    QRadialGradient glow(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    glow.setColorAt(0, colour.lighter(140));
    glow.setColorAt(1, colour.darker(115));
    // The white rim sets the badge off from the picture it is painted over.
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
}

void drawPlusBadge(QPainter& p, const QPointF& c, const QColor& colour) {
    drawBadgeDisc(p, c, 5, colour);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    // Round caps add half the pen width, so each arm reaches 3.4 from the centre, well inside the
    // disc's radius of 5.
    p.drawLine(c + QPointF(-2.5, 0), c + QPointF(2.5, 0));
    p.drawLine(c + QPointF(0, -2.5), c + QPointF(0, 2.5));
}

void drawCrossBadge(QPainter& p, const QPointF& c) {
    drawBadgeDisc(p, c, 5, kRed);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-2, -2), c + QPointF(2, 2));
    p.drawLine(c + QPointF(-2, 2), c + QPointF(2, -2));
}

void drawGear(QPainter& p, const QPointF& c, double radius, const QColor& colour) {
    // The translation and rotations below would otherwise shift whatever the caller draws next.
    p.save();
    p.translate(c);
    p.setPen(QPen(colour.darker(150), 0.6));
    p.setBrush(colour);
    for (int tooth = 0; tooth < 8; ++tooth) {
        // Each tooth spans from 0.8 inside the radius to 1.6 outside it, so the disc drawn
        // afterwards hides its foot. Turning the painter by 45 degrees brings the next of the
        // eight into place.
        p.drawRect(QRectF(-1.1, -radius - 1.6, 2.2, 2.4));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), radius, radius);
    // The hub is painted white, not cut out, so nothing beneath shows through it.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), radius * 0.4, radius * 0.4);
    p.restore();
}

void drawMagnifier(QPainter& p, const QPointF& c, double radius) {
    // 0.7 is close to the cosine of 45 degrees, so the handle starts on the lens's rim at the
    // lower right.
    const QPointF handleStart = c + QPointF(radius * 0.7, radius * 0.7);
    p.setPen(QPen(kSteel.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart, handleStart + QPointF(4.5, 4.5));
    p.setPen(QPen(kOutline, 1.6));
    // The lens comes after the handle to cover the joint, and its alpha of 190 lets the picture
    // beneath shine through.
    p.setBrush(QColor(200, 230, 250, 190));
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(Qt::white, 0.9, Qt::SolidLine, Qt::RoundCap));
    // The glint runs from 100 to 170 degrees, along the upper left of the glass.
    p.drawArc(QRectF(c.x() - radius * 0.6, c.y() - radius * 0.6, radius * 1.2, radius * 1.2), 100 * 16, 70 * 16);
}

void drawArrow(QPainter& p, double fromX, double toX, double y, const QColor& colour) {
    // The sign turns the head towards toX on either side. The head takes the last 4.5 units: from
    // 0.8 to 13.5 the shaft ends at 9.
    const double direction = toX > fromX ? 1 : -1;
    QPainterPath arrow;
    arrow.moveTo(fromX, y - 1.6);
    arrow.lineTo(toX - direction * 4.5, y - 1.6);
    arrow.lineTo(toX - direction * 4.5, y - 4.5);
    arrow.lineTo(toX, y);
    arrow.lineTo(toX - direction * 4.5, y + 4.5);
    arrow.lineTo(toX - direction * 4.5, y + 1.6);
    arrow.lineTo(fromX, y + 1.6);
    arrow.closeSubpath();
    p.setPen(QPen(colour.darker(150), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(arrow);
}

void drawPlugHalf(QPainter& p, double bodyLeft, bool withProngs, const QColor& colour) {
    // The half with prongs has its cable coming from the picture's left edge; the other half's
    // cable comes from the right edge and ends at the right side of its body, which is 6 wide.
    const double cableFrom = withProngs ? 0.5 : 23.5;
    const double cableTo = withProngs ? bodyLeft : bodyLeft + 6;
    p.setPen(QPen(kOutline, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cableFrom, 12), QPointF(cableTo, 12));
    if (withProngs) {
        p.setPen(QPen(QColor(0x9a, 0xa6, 0xa8), 1.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(bodyLeft + 6, 9.8), QPointF(bodyLeft + 9.5, 9.8));
        p.drawLine(QPointF(bodyLeft + 6, 14.2), QPointF(bodyLeft + 9.5, 14.2));
    }
    QLinearGradient shade(0, 7, 0, 17);
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(130));
    p.setPen(outlinePen());
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(bodyLeft, 7, 6, 10), 1.8, 1.8);
}

void drawConnect(QPainter& p) {
    // The prongs of this half run from 9 to 12.5, exactly where the body of the other half begins,
    // so the two look joined.
    drawPlugHalf(p, 3, true, kGreen);
    drawPlugHalf(p, 12.5, false, kTeal);
}

void drawDisconnect(QPainter& p) {
    // Here the prongs end at 11 and the other body starts at 16.5; the red strokes are placed
    // around that gap.
    drawPlugHalf(p, 1.5, true, kSteel);
    drawPlugHalf(p, 16.5, false, kSteel);
    p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13.5, 4), QPointF(12, 8));
    p.drawLine(QPointF(14.5, 20), QPointF(16, 16.5));
    p.drawLine(QPointF(11.5, 18.5), QPointF(10.5, 21));
}

void drawEraser(QPainter& p) {
    p.save();
    // The two parts together span -6 to 6 and -3 to 3 about the origin, so the eraser turns about
    // its own middle. The negative angle lifts its right end.
    p.translate(16.5, 16.5);
    p.rotate(-40);
    p.setPen(outlinePen(0.9));
    p.setBrush(QColor(0xf2, 0x7e, 0x8a));
    p.drawRoundedRect(QRectF(-6, -3, 8, 6), 1, 1);
    p.setBrush(QColor(0xe8, 0xee, 0xf0));
    p.drawRoundedRect(QRectF(2, -3, 4, 6), 1, 1);
    p.restore();
}

void drawFlameOven(QPainter& p) {
    QPainterPath outer;
    outer.moveTo(12, 1.5);
    outer.cubicTo(15, 5, 18, 7, 16.5, 11);
    outer.cubicTo(15.8, 12.6, 8.2, 12.6, 7.5, 11);
    outer.cubicTo(6.5, 8, 9.5, 7, 9.5, 4.5);
    outer.cubicTo(10.8, 5.8, 11, 6.5, 11, 7.5);
    // The last curve ends at the starting point, which closes the flame without closeSubpath.
    outer.cubicTo(12.5, 6, 12.8, 3.5, 12, 1.5);
    // The gradient's coordinates are those of the painter, not of the shape, so they have to
    // follow the flame's own height if it is moved. The same goes for the gradients of the oven
    // below.
    QLinearGradient fire(0, 2, 0, 12);
    fire.setColorAt(0, QColor(0xff, 0x5a, 0x1f));
    fire.setColorAt(1, kAmber);
    p.setPen(QPen(QColor(0xb2, 0x3a, 0x10), 0.7));
    p.setBrush(fire);
    p.drawPath(outer);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x6a));
    p.drawEllipse(QRectF(10.3, 7.5, 3.4, 4));

    QLinearGradient metal(0, 12, 0, 22);
    metal.setColorAt(0, kSteel.lighter(150));
    metal.setColorAt(1, kSteel.darker(120));
    p.setPen(outlinePen());
    p.setBrush(metal);
    p.drawRoundedRect(QRectF(3, 12.5, 18, 9.5), 1.5, 1.5);
    QLinearGradient glow(0, 15, 0, 20);
    glow.setColorAt(0, QColor(0xff, 0xc0, 0x50));
    glow.setColorAt(1, QColor(0xe0, 0x50, 0x20));
    p.setBrush(glow);
    p.drawRoundedRect(QRectF(6, 15, 12, 4.5), 0.8, 0.8);
}

void drawDocument(QPainter& p, const QRectF& r) {
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - 3.5, r.top());
    page.lineTo(r.right(), r.top() + 3.5);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(outlinePen());
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setPen(QPen(kTeal, 1.1, Qt::SolidLine, Qt::RoundCap));
    // The lines begin below the cut corner and stop short of the bottom edge: on a page from 1.5
    // to 20 there are five, from 6.5 to 16.9.
    for (double y = r.top() + 5; y < r.bottom() - 1.5; y += 2.6)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2.2, y));
}

void drawSelectCdr(QPainter& p) {
    drawDocument(p, QRectF(3, 1.5, 13, 18.5));
    drawMagnifier(p, QPointF(14.5, 14), 4.2);
}

void drawAbout(QPainter& p) {
    drawBadgeDisc(p, QPointF(12, 12), 10, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A dot and a bar form the letter i, so this picture needs no font.
    p.drawEllipse(QPointF(12, 7), 1.7, 1.7);
    p.drawRoundedRect(QRectF(10.5, 10, 3, 8.5), 0.8, 0.8);
}

void drawQuery(QPainter& p) {
    p.setPen(outlinePen());
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 3, 21, 18), 1.5, 1.5);
    p.setBrush(kTeal);
    p.drawRoundedRect(QRectF(1.5, 3, 21, 4.5), 1.5, 1.5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Under the scaled painter this counts in grid units: 8 becomes 16 pixels in a picture of 48.
    font.setPixelSize(8);
    p.setFont(font);
    p.setPen(kTealDark);
    p.drawText(QRectF(1.5, 8, 21, 12), Qt::AlignCenter, QStringLiteral("SQL"));
}

void drawDiskWithPlus(QPainter& p) {
    drawCylinder(p, QRectF(2.5, 1.5, 14, 19), kTeal);
    // With a radius of 5 and its rim, a badge centred at 17.5 ends at 23.1, still within the grid.
    drawPlusBadge(p, QPointF(17.5, 17.5), kGreen);
}

void drawTableWithPlus(QPainter& p) {
    drawTable(p, QRectF(1.5, 2.5, 17, 15));
    drawPlusBadge(p, QPointF(17.5, 17.5), kGreen);
}

void drawTableWithEraser(QPainter& p) {
    drawTable(p, QRectF(1.5, 2.5, 17, 15));
    drawEraser(p);
}

void drawDiskWithCross(QPainter& p) {
    drawCylinder(p, QRectF(2.5, 1.5, 14, 19), kTeal);
    drawCrossBadge(p, QPointF(17.5, 17.5));
}

void drawTableWithCross(QPainter& p) {
    drawTable(p, QRectF(1.5, 2.5, 17, 15));
    drawCrossBadge(p, QPointF(17.5, 17.5));
}

void drawTableWithGear(QPainter& p) {
    drawTable(p, QRectF(1.5, 2.5, 17, 15));
    drawGear(p, QPointF(17.5, 17.5), 3.6, kAmber);
}

void drawImport(QPainter& p) {
    drawTable(p, QRectF(8.5, 4, 14, 16));
    // The tip lies 5 units inside the table, whose left side is at 8.5, so the arrow points into
    // it; drawExport starts its arrow inside the table and ends it outside.
    drawArrow(p, 0.8, 13.5, 12, kGreen);
}

void drawExport(QPainter& p) {
    drawTable(p, QRectF(1.5, 4, 14, 16));
    drawArrow(p, 10.5, 23.2, 12, kBlue);
}

void drawExplore(QPainter& p) {
    drawCylinder(p, QRectF(1.5, 1.5, 14, 19), kTeal);
    drawMagnifier(p, QPointF(15, 13.5), 4.5);
}

Drawing drawingOf(Picture picture) {
    switch (picture) {
    case Picture::Connect:
        return drawConnect;
    case Picture::Disconnect:
        return drawDisconnect;
    case Picture::NewDatabase:
        return drawDiskWithPlus;
    case Picture::NewTable:
        return drawTableWithPlus;
    case Picture::EmptyTable:
        return drawTableWithEraser;
    case Picture::DropDatabase:
        return drawDiskWithCross;
    case Picture::DropTable:
        return drawTableWithCross;
    case Picture::MakeCdrTable:
        return drawTableWithGear;
    case Picture::MorvilOven:
        return drawFlameOven;
    case Picture::SelectCdr:
        return drawSelectCdr;
    case Picture::About:
        return drawAbout;
    case Picture::Query:
        return drawQuery;
    case Picture::ImportText:
        return drawImport;
    case Picture::ExploreDatabase:
        return drawExplore;
    case Picture::ExportData:
        return drawExport;
    }
    // Reached only by a value that no case names; without a default in the switch, compilers can
    // warn when a new picture lacks its case.
    return drawAbout;
}

// The greyed picture of a disabled button: grey tones, lighter, half transparent.
QPixmap greyed(const QPixmap& picture) {
    // ARGB32 keeps colour and alpha separate, as the arithmetic below needs; in a premultiplied
    // format the grey would have to be scaled by the alpha too.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes the tones into 110 to 230: black becomes 110 and white 230.
            const int grey = 110 + qGray(line[x]) * 120 / 255;
            // An opaque pixel falls to 153, while a transparent one stays transparent.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 5);
        }
    }
    return QPixmap::fromImage(image);
}

// A small tiered pagoda: a spire and three roofs narrowing upwards.
void drawPagoda(QPainter& p, double centreX, double baseY, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double widths[] = {26, 20, 14};
    double y = baseY;
    // Goes from the bottom tier up, each taking 10 units: 6 of wall and 4 of roof. From a base of
    // 52 the tiers end at 22 and the spire reaches 15.
    for (double width : widths) {
        p.drawRect(QRectF(centreX - width * 0.3, y - 6, width * 0.6, 6));
        QPainterPath roof;
        // The eaves overhang the nominal width by 2 on each side, so the widest roof measures 30.
        roof.moveTo(centreX - width / 2 - 2, y - 6);
        roof.quadTo(centreX - width / 4, y - 8, centreX - width / 4 + 1, y - 10);
        roof.lineTo(centreX + width / 4 - 1, y - 10);
        roof.quadTo(centreX + width / 4, y - 8, centreX + width / 2 + 2, y - 6);
        roof.closeSubpath();
        p.drawPath(roof);
        y -= 10;
    }
    p.drawRect(QRectF(centreX - 0.8, y - 7, 1.6, 7));
}

}  // namespace

QPixmap toolbarPicture(Picture picture, int size, bool disabled) {
    QPixmap normal = paintOnGrid(size, drawingOf(picture));
    return disabled ? greyed(normal) : normal;
}

QIcon toolbarIcon(Picture picture) {
    QIcon icon;
    // QIcon does not enlarge a pixmap beyond its own size, so the 48-pixel pair serves requests
    // above 24.
    for (int size : {24, 48}) {
        icon.addPixmap(toolbarPicture(picture, size), QIcon::Normal);
        icon.addPixmap(toolbarPicture(picture, size, true), QIcon::Disabled);
    }
    return icon;
}

QPixmap bannerPicture() {
    const QSize size(640, 36);
    QPixmap banner(size);
    banner.fill(Qt::transparent);
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(0, 64, 64));
    band.setColorAt(0.55, QColor(0x0a, 0x80, 0x7a));
    band.setColorAt(1, QColor(0, 64, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(0, 1, size.width(), size.height() - 2), 6, 6);
    // 28 pixels at an offset of 4 stand centred in the height of 36.
    p.drawPixmap(10, 4, programPicture(28));

    QFont word(QStringLiteral("DejaVu Sans"));
    word.setBold(true);
    word.setPixelSize(21);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(word);
    p.setPen(Qt::white);
    p.drawText(QRect(48, 0, 110, size.height()), Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(kProgramTitle));
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.drawLine(150, 8, 150, size.height() - 8);

    QFont tagline(QStringLiteral("DejaVu Sans"));
    tagline.setPixelSize(12);
    p.setFont(tagline);
    p.setPen(QColor(0xcf, 0xee, 0xea));
    // The width leaves 10 pixels free at the right: 164 + 466 = 630 of 640.
    p.drawText(QRect(164, 0, size.width() - 174, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Call data extraction  \u00b7  Monthly CDR tables  \u00b7  MySQL tools"));
    return banner;
}

QPixmap backgroundTile() {
    QPixmap tile(120, 120);
    tile.fill(QColor(0xd6, 0xe2, 0xe1));
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor shadow(0xcd, 0xda, 0xd9);
    drawPagoda(p, 30, 52, shadow);
    // Shifted by half a tile both ways, so the repeated tile shows staggered rows. Both pagodas
    // keep clear of the edges, so no seam cuts them.
    drawPagoda(p, 90, 112, shadow);
    p.setPen(QPen(QColor(0xcf, 0xdc, 0xdb), 1));
    // The dots fall in the two quarters that hold no pagoda.
    p.drawPoint(90, 30);
    p.drawPoint(30, 90);
    return tile;
}

QPixmap programPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = size;
    QLinearGradient face(0, 0, s, s);
    face.setColorAt(0, QColor(0x18, 0xa0, 0x98));
    face.setColorAt(1, QColor(0, 64, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.2, s * 0.2);

    QFont letter(QStringLiteral("DejaVu Sans"));
    letter.setBold(true);
    // Small pictures keep a letter of at least 6 pixels: size 16 gives 10, and anything under 10
    // falls back to 6.
    letter.setPixelSize(qMax(6, int(s * 0.66)));
    p.setFont(letter);
    p.setPen(Qt::white);
    // The box is raised by 6% of the size to make room for the amber bar beneath the letter.
    p.drawText(QRectF(0, -s * 0.06, s, s), Qt::AlignCenter, QStringLiteral("T"));
    p.setBrush(kAmber);
    p.drawRoundedRect(QRectF(s * 0.24, s * 0.76, s * 0.52, s * 0.075), s * 0.03, s * 0.03);
    return picture;
}

QIcon programIcon() {
    QIcon icon;
    // Each size is painted afresh instead of being scaled from one, so that the small ones stay
    // sharp.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(programPicture(size));
    return icon;
}

QPixmap loginPicture(int size) {
    return paintOnGrid(size, [](QPainter& p) {
        drawCylinder(p, QRectF(2, 1.5, 14, 19), kTeal);
        p.setPen(QPen(kOutline, 1.6));
        p.setBrush(Qt::NoBrush);
        // The upper half of an ellipse whose middle is at 17.5, 13: its ends land on the top edge
        // of the lock's body, which is centred on the same x.
        p.drawArc(QRectF(14.2, 9, 6.6, 8), 0, 180 * 16);
        p.setPen(outlinePen(0.9));
        QLinearGradient brass(0, 13, 0, 22);
        brass.setColorAt(0, kAmber.lighter(130));
        brass.setColorAt(1, kAmber.darker(130));
        p.setBrush(brass);
        p.drawRoundedRect(QRectF(12.5, 13, 10, 9), 1.5, 1.5);
        p.setBrush(kOutline);
        p.drawEllipse(QPointF(17.5, 16.8), 1.1, 1.1);
    });
}

}  // namespace tevra::ui
