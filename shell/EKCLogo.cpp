// The maker's logo: an emblem with a "W" of two waves, the name and a tag line.

#include "EKCLogo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace {

constexpr qreal kWidth = 150;
constexpr qreal kHeight = 55;

} // namespace

QPixmap DrawLogo(const QSize &size)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawn on a 150 x 55 grid, scaled to fit.
    const qreal scale = std::min(size.width() / kWidth, size.height() / kHeight);
    p.scale(scale, scale);

    // The emblem: a rounded square with a white "W" made of two waves.
    const QRectF emblem(2, 4, 47, 47);
    QLinearGradient fill(emblem.topLeft(), emblem.bottomRight());
    fill.setColorAt(0.0, QColor(0x2f, 0x80, 0xd0));
    fill.setColorAt(1.0, QColor(0x12, 0x3f, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(emblem, 9, 9);
    QPainterPath wave;
    wave.moveTo(11, 17);
    wave.lineTo(18, 40);
    wave.lineTo(25.5, 23);
    wave.lineTo(33, 40);
    wave.lineTo(40, 17);
    p.setPen(QPen(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.setPen(QPen(QColor(0xf5, 0xb0, 0x2e), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 45), QPointF(40, 45));

    // The name beside it.
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(29);
    name.setBold(true);
    name.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(name);
    p.setPen(QColor(0x12, 0x3f, 0x7a));
    p.drawText(QRectF(56, 2, 94, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("WEK"));
    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(10);
    p.setFont(tag);
    p.setPen(QColor(0x55, 0x60, 0x70));
    p.drawText(QRectF(57, 36, 94, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("business client"));
    return pixmap;
}
