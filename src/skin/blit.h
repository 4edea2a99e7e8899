#pragma once
#include <QLabel>
#include <QPoint>

class QImage;
class QPainter;
class QPixmap;
class QRegion;

namespace mainwindow {

// Draws a picture with its top-left corner at `at`, only where it meets
// `region` (a paint event's region), one rectangle at a time. Under a clip of
// several rectangles, or drawn whole over a tall part of the window, Qt
// blends every picture of about 100 rows or more in worker threads, which
// cost more in waking up than the copy itself; a single rectangle it copies
// straight. The pixels are the same either way.
void DrawImageIn(QPainter& p, QPoint at, const QImage& image, const QRegion& region);
void DrawPixmapIn(QPainter& p, QPoint at, const QPixmap& pixmap, const QRegion& region);

// A label whose picture, when it fills the label (a window's skin above all),
// is drawn only where a repaint asks for it: the few pixels of a meter frame
// or a time under it. Anything else it draws as a QLabel does.
class PictureLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace mainwindow
