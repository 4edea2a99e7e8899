/*
 * Paints a picture only where a paint region meets it, one clipped rectangle at a time. Source
 * rectangles are scaled by the picture's device pixel ratio. PictureLabel takes this path only
 * when its pixmap exactly fills a plain label; every other case goes to QLabel's own painting.
 */
#include "skin/blit.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

namespace mainwindow {

namespace {

void Draw(QPainter& p, const QRectF& to, const QImage& image, const QRectF& from) {
    p.drawImage(to, image, from);
}

void Draw(QPainter& p, const QRectF& to, const QPixmap& pixmap, const QRectF& from) {
    p.drawPixmap(to, pixmap, from);
}

template <class Picture>
void DrawIn(QPainter& p, QPoint at, const Picture& picture, const QRegion& region) {
    const qreal ratio = picture.devicePixelRatio();
    const QRect placed(at, picture.deviceIndependentSize().toSize());
    // Save and restore keep the caller's clip and state intact after the per-rectangle clips.
    p.save();
    for (const QRect& r : region) {
        const QRect part = r & placed;
        if (part.isEmpty()) continue;
        p.setClipRect(part);
        // With ratio 2, at (0, 0) and a part at (10, 4) sized 5 x 3, the source is (20, 8) sized
        // 10 x 6.
        const QRectF source(QPointF(part.topLeft() - at) * ratio, QSizeF(part.size()) * ratio);
        Draw(p, QRectF(part), picture, source);
    }
    p.restore();
}

} // namespace

void DrawImageIn(QPainter& p, QPoint at, const QImage& image, const QRegion& region) {
    DrawIn(p, at, image, region);
}

void DrawPixmapIn(QPainter& p, QPoint at, const QPixmap& pixmap, const QRegion& region) {
    DrawIn(p, at, pixmap, region);
}

void PictureLabel::paintEvent(QPaintEvent* e) {
    const QPixmap pix = pixmap();
    const QRect area = contentsRect();
    // Text, disabled state, scaling, a frame or a size mismatch each change what QLabel draws, so
    // those cases keep its painting.
    if (pix.isNull() || !text().isEmpty() || !isEnabled() || hasScaledContents() ||
        frameWidth() != 0 || pix.deviceIndependentSize().toSize() != area.size()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    DrawPixmapIn(p, area.topLeft(), pix, e->region());
}

} // namespace mainwindow
