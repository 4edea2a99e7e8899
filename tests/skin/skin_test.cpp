/*
 * Checks the named pictures that Form4 serves. Every picture the windows use must exist at its
 * layout size, and an unknown name must give a transparent 16 x 16 placeholder without being
 * added. Hover variants must be brighter than their normal ones, and list icons must fit inside
 * their row. Further tests check that a device pixel ratio of 2 doubles the backing pixmaps while
 * logical sizes stay the same, and that the region-limited drawing helpers match a clipped whole
 * draw. The last test checks that the hint window is a frameless, always-on-top label. Form4 is
 * shared between tests, so any test that changes its ratio sets it back to 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QRegion>

#include "skin/blit.h"
#include "skin/hint.h"
#include "skin/images.h"
#include "state/state.h"

using mainwindow::Form4;

namespace {

// A logical size in window units; at ratio 2 the pixmap is twice this size, as
// RendersAtDoubleRatioWithTheSameWindowSize shows.
struct Expected {
    const char* name;
    int w, h;
};

// Every picture the windows ask for, with the size their layout relies on.
const Expected kPictures[] = {
    {"ImageForm1", 400, 300},      {"ImageFileList", 399, 299},   {"ImagePlayer", 333, 270},
    {"ImageFormTag", 249, 299},    {"ImageFolder1", 19, 19},      {"ImageFolder2", 19, 19},
    {"ImageSetting1", 19, 19},     {"ImageSetting2", 19, 19},     {"ImageHelp1", 19, 19},
    {"ImageHelp2", 19, 19},        {"ImageInfo1", 19, 19},        {"ImageInfo2", 19, 19},
    {"ImageMin1", 19, 19},         {"ImageMin2", 19, 19},         {"ImageClose1", 19, 19},
    {"ImageClose2", 19, 19},       {"ImageMicroOff", 27, 27},     {"ImageMicroOn", 27, 27},
    {"ImageXP1", 27, 27},          {"ImageXP2", 27, 27},          {"ImageRecord1", 28, 28},
    {"ImageRecord2", 28, 28},      {"ImagePause1", 28, 28},       {"ImagePause2", 28, 28},
    {"ImageStop1", 28, 28},        {"ImageStop2", 28, 28},        {"ImagePlay1", 28, 28},
    {"ImagePlay2", 28, 28},        {"ImageShow1", 28, 28},        {"ImageShow2", 28, 28},
    {"ImageHide1", 28, 28},        {"ImageHide2", 28, 28},        {"ImageTag1", 27, 27},
    {"ImageTag2", 27, 27},         {"ImageSave1", 27, 27},        {"ImageSave2", 27, 27},
    {"ImageCloseP1", 27, 27},      {"ImageCloseP2", 27, 27},      {"ImageHandle1", 11, 21},
    {"ImageHandle2", 11, 21},      {"ImageThresh", 7, 32},        {"ImagePath", 16, 16},
    {"ImageMP3", 16, 16},          {"ImageWav", 16, 16},          {"ImageOgg", 16, 16},
    {"ImageWMA", 16, 16},          {"ImageFlac", 16, 16},         {"ImageList1_0", 24, 24},
    {"ImageList1_1", 24, 24},      {"ImageList1_2", 24, 24},      {"ImageList1_3", 24, 24},
    {"ImageList1_4", 24, 24},      {"ImageProp", 16, 16},         {"ImageUp", 16, 16},
    {"ImageDown", 16, 16},         {"ImageListMenu_0", 16, 16},   {"ImageListMenu_5", 16, 16},
    {"ImageListFormat_0", 16, 16}, {"ImageListFormat_1", 16, 16}, {"ImageAbout", 64, 64},
    {"ImageDo", 86, 42},
};

// Mean brightness of the picture's opaque pixels.
double Brightness(const QPixmap& pm) {
    // Pixels under half alpha are skipped so that transparent margins do not dilute the mean. The
    // result is the mean of r+g+b, from 0 to 3, or 0 for a picture with no opaque pixel.
    QImage im = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0, n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            QColor c = im.pixelColor(x, y);
            if (c.alpha() < 128) continue;
            sum += c.redF() + c.greenF() + c.blueF();
            n += 1;
        }
    return n ? sum / n : 0;
}

} // namespace

TEST(Skin, EveryPictureExistsAtItsSize) {
    for (const Expected& e : kPictures) {
        SCOPED_TRACE(e.name);
        // Has is asserted first because Size of a missing name falls back to the 16 x 16
        // placeholder and could match by chance.
        ASSERT_TRUE(Form4().Has(e.name));
        EXPECT_EQ(Form4().Size(e.name), QSize(e.w, e.h));
    }
}

TEST(Skin, MissingPictureIsTransparentPlaceholder) {
    EXPECT_FALSE(Form4().Has("ImageNoSuchThing"));
    QImage im = Form4().Picture("ImageNoSuchThing").toImage();
    EXPECT_EQ(Form4().Size("ImageNoSuchThing"), QSize(16, 16));
    // The centre pixel of the placeholder has zero alpha.
    EXPECT_EQ(qAlpha(im.pixel(8, 8)), 0);
    // Asking for it must not make it exist.
    EXPECT_FALSE(Form4().Has("ImageNoSuchThing"));
}

TEST(Skin, HoverPicturesAreBrighter) {
    for (const char* base :
         {"ImageFolder", "ImageSetting", "ImageHelp", "ImageInfo", "ImageMin", "ImageClose",
          "ImageRecord", "ImagePause", "ImageStop", "ImagePlay", "ImageShow", "ImageHide",
          "ImageTag", "ImageSave", "ImageCloseP", "ImageHandle", "ImageXP"}) {
        SCOPED_TRACE(base);
        QString b(base);
        // Each 2 picture must beat its 1 picture by more than 0.05 on the 0 to 3 brightness scale.
        EXPECT_GT(Brightness(Form4().Picture(b + "2")),
                  Brightness(Form4().Picture(b + "1")) + 0.05);
    }
    EXPECT_GT(Brightness(Form4().Picture("ImageMicroOn")),
              Brightness(Form4().Picture("ImageMicroOff")) + 0.05);
}

// The file list draws its 24 x 24 pictures at (left + 1, top - 3) in rows 17
// high, before names that start after eight blanks: each picture must lie
// inside its own row, clear of the rows above and below and of the name.
TEST(Skin, ListPicturesSitInsideTheirRow) {
    for (int i = 0; i < 5; ++i) {
        const QString name = QString("ImageList1_%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        const QImage im = Form4().Picture(name).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(im.size(), QSize(24, 24));
        QRect drawn; // opaque part, in cell coordinates
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (qAlpha(im.pixel(x, y)) > 24) drawn |= QRect(x + 1, y - 3, 1, 1);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_GE(drawn.top(), 1);
        EXPECT_LE(drawn.bottom(), 15);
        EXPECT_GE(drawn.height(), 12) << "still large enough to tell apart";
        EXPECT_LE(drawn.right(), 18) << "a gap before the name";
    }
}

TEST(Skin, ControlButtonShowsTheMicrophone) {
    // FormCreate is what makes the control pictures, as copies of the microphone pictures.
    Form4().FormCreate();
    ASSERT_TRUE(Form4().Has("ImageControl1"));
    EXPECT_EQ(Form4().Picture("ImageControl1").toImage(),
              Form4().Picture("ImageMicroOff").toImage());
    EXPECT_EQ(Form4().Picture("ImageControl2").toImage(),
              Form4().Picture("ImageMicroOn").toImage());
}

TEST(Skin, RendersAtDoubleRatioWithTheSameWindowSize) {
    Form4().FormCreate();
    Form4().SetDevicePixelRatio(2);
    const QPixmap& pm = Form4().Picture("ImageRecord1");
    // At ratio 2 the backing pixmap doubles to 56 px while Size still reports the 28 px layout
    // size.
    EXPECT_EQ(pm.size(), QSize(56, 56));
    EXPECT_EQ(Form4().Size("ImageRecord1"), QSize(28, 28));
    // The control pictures survive the change of ratio.
    EXPECT_EQ(Form4().Size("ImageControl1"), QSize(27, 27));
    // Set back to 1 so that later tests see the usual sizes.
    Form4().SetDevicePixelRatio(1);
    EXPECT_EQ(Form4().Picture("ImageRecord1").size(), QSize(28, 28));
}

// Drawing a picture only where a paint region meets it gives exactly the
// pixels of drawing it whole under that region's clip, at either ratio.
TEST(Blit, PartsInARegionMatchTheWholePictureClipped) {
    const QPoint at(7, 5);
    // Rectangles inside, across the edge of and outside the picture.
    QRegion region;
    for (QRect r : {QRect(10, 8, 30, 20), QRect(50, 40, 100, 90), QRect(0, 0, 9, 9),
                    QRect(120, 100, 60, 60), QRect(170, 0, 20, 20)})
        region += r;
    for (const qreal ratio : {1.0, 2.0}) {
        // At (7, 5), the 150 x 110 picture ends at (157, 115). The rectangle at (170, 0) misses
        // it, while the rectangles at (0, 0) and (120, 100) cross its edges.
        QImage picture(QSize(150, 110) * ratio, QImage::Format_RGB32);
        // The fixed seed gives the same noise on every run, and random pixels make any misplaced
        // part show as a mismatch.
        QRandomGenerator noise(7);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, 0xff000000u | noise.bounded(0x1000000u));
        picture.setDevicePixelRatio(ratio);
        const QPixmap pixmap = QPixmap::fromImage(picture);

        // A fill colour unlike the noise lets pixels that the helpers wrongly leave untouched or
        // overpaint be told apart.
        auto canvas = [ratio] {
            QImage c(QSize(200, 160) * ratio, QImage::Format_RGB32);
            c.setDevicePixelRatio(ratio);
            c.fill(Qt::darkCyan);
            return c;
        };
        QImage expected = canvas(), fromImage = canvas(), fromPixmap = canvas();
        {
            QPainter p(&expected);
            p.setClipRegion(region);
            p.drawImage(at, picture);
        }
        {
            QPainter p(&fromImage);
            mainwindow::DrawImageIn(p, at, picture, region);
        }
        {
            QPainter p(&fromPixmap);
            mainwindow::DrawPixmapIn(p, at, pixmap, region);
        }
        EXPECT_TRUE(fromImage == expected) << "image, ratio " << ratio;
        EXPECT_TRUE(fromPixmap == expected) << "pixmap, ratio " << ratio;
    }
}

// Not a check: a contact sheet of every picture at 100 % and 200 % for people
// to look at, under the build folder's screenshots.
TEST(Skin, ContactSheet) {
    QStringList names = Form4().Names();
    ASSERT_FALSE(names.isEmpty());
    for (qreal ratio : {1.0, 2.0}) {
        Form4().SetDevicePixelRatio(ratio);
        // Pictures flow left to right in rows of 1300 units, each under its name.
        const int width = 1300;
        QList<QPoint> places;
        int x = 8, y = 8, rowH = 0;
        for (const QString& n : names) {
            // Each cell is at least 110 units wide so that the name fits above a narrow picture.
            QSize s = Form4().Size(n).expandedTo(QSize(110, 0));
            if (x + s.width() > width) {
                x = 8;
                // The 24 units between rows leave room for the name drawn above each picture: its
                // text sits at +10 and the picture at +14.
                y += rowH + 24;
                rowH = 0;
            }
            places << QPoint(x, y);
            x += s.width() + 12;
            rowH = std::max(rowH, s.height());
        }
        // The height covers the last row and its label; at ratio 2 the image has twice the pixels
        // for the same logical layout.
        QImage sheet(QSize(width, y + rowH + 32) * ratio, QImage::Format_RGB32);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(QColor(96, 96, 96));
        QPainter p(&sheet);
        p.setFont(QFont("Liberation Sans", 8));
        p.setPen(Qt::white);
        for (int i = 0; i < names.size(); ++i) {
            p.drawText(places[i] + QPoint(0, 10), names[i]);
            p.drawPixmap(places[i] + QPoint(0, 14), Form4().Picture(names[i]));
        }
        p.end();
        QDir().mkpath(KESTRUNE_BUILD_DIR "/screenshots");
        EXPECT_TRUE(sheet.save(QString(KESTRUNE_BUILD_DIR "/screenshots/skin_%1x.png").arg(ratio)));
    }
    // Set back to 1 so that the shared Form4 does not carry ratio 2 into other tests.
    Form4().SetDevicePixelRatio(1);
}

TEST(HintWindow, OneLabelOnTopWithoutBorder) {
    mainwindow::TFormHint hint;
    EXPECT_EQ(hint.size(), QSize(137, 26));
    EXPECT_EQ(hint.LabHint->text(), "Hint Text");
    Qt::WindowFlags f = hint.windowFlags();
    EXPECT_TRUE(f & Qt::FramelessWindowHint);
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);

    // ShowAt both places the window at the given point and sets the label text.
    hint.ShowAt(QPoint(300, 250), "Threshold Level -  50.0%");
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Text(), "Threshold Level -  50.0%");
    EXPECT_EQ(hint.pos(), QPoint(300, 250));
    // A text longer than the window widens it instead of being cut.
    hint.SetText("Playback Position - 00:00:00 and a good deal more text");
    EXPECT_GE(hint.width(), hint.LabHint->width());
    hint.close();
    EXPECT_FALSE(hint.isVisible());
}
