/*
 * Tests the About dialog: its fixed texts, picture and size, the link label that opens a web
 * address through a replaceable hook, and the close button. SizeForScreen computes the window size
 * from screen dpi and device pixel ratio, and FitToScreen applies it, keeping the OK button at the
 * bottom centre. Screenshots are saved under the build folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include "mainwindow/about.h"
#include "mainwindow/system.h"

TEST(AboutBox, TitlePictureAndLink) {
    mainwindow::TFormAbout box;
    EXPECT_EQ(box.windowTitle(), "About Kestrune");
    // The base size at 96 dpi, in window units.
    EXPECT_EQ(box.size(), QSize(361, 202));
    EXPECT_EQ(box.Lab2->text(), "Kestrune 6.2");
    EXPECT_EQ(box.Lab1->text(), "Kestrune 6.2");
    // Lab1 carries the same text as Lab2, placed one pixel right and one down.
    EXPECT_EQ(box.Lab1->pos(), box.Lab2->pos() + QPoint(1, 1));
    EXPECT_EQ(box.ImageAbout->pixmap().deviceIndependentSize().toSize(), QSize(64, 64));
    EXPECT_EQ(box.BitBtnClose->text(), "OK");
    EXPECT_EQ(box.LabWWW->cursor().shape(), Qt::PointingHandCursor);

    QUrl opened;
    bool visibleWhenOpened = true;
    // Replacing the seam keeps a real browser from opening and records whether the box was still
    // visible when the address was opened.
    mainwindow::Seams().OpenUrl = [&](const QUrl& u) {
        opened = u;
        visibleWhenOpened = box.isVisible();
    };
    box.show();
    QPointF c = QRectF(box.LabWWW->rect()).center();
    QPointF g = box.LabWWW->mapToGlobal(c);
    // A press and release at the label's centre, sent straight to it, act as a left click without
    // a real mouse.
    QMouseEvent press(QEvent::MouseButtonPress, c, g, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, c, g, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(box.LabWWW, &press);
    QApplication::sendEvent(box.LabWWW, &release);
    EXPECT_EQ(opened, QUrl(mainwindow::kMakerWebAddress));
    EXPECT_FALSE(visibleWhenOpened); // closed first, then the page opens
    // Clicking the link accepts the dialog as OK would.
    EXPECT_EQ(box.result(), QDialog::Accepted);

    box.show();
    box.BitBtnClose->click();
    EXPECT_FALSE(box.isVisible());
}

// Only an effective dpi near 120 enlarges the box to 430 by 320 physical pixels: 96 dpi at ratio
// 1.25 is 120 effective, so the same size reads 430/1.25 = 344 by 320/1.25 = 256 window units. At
// 144 dpi or higher ratios the box keeps its base size.
TEST(AboutBox, LargerOnA120DpiScreen) {
    struct Case {
        qreal dpi, ratio;
        QSize size; // in window units
    } cases[] = {
        {96, 1, {361, 202}},  {120, 1, {430, 320}},  {119.6, 1, {430, 320}}, {96, 1.25, {344, 256}},
        {144, 1, {361, 202}}, {96, 1.5, {361, 202}}, {96, 2, {361, 202}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi at " << c.ratio);
        EXPECT_EQ(mainwindow::TFormAbout::SizeForScreen(c.dpi, c.ratio), c.size);
        mainwindow::TFormAbout box;
        box.FitToScreen(c.dpi, c.ratio);
        EXPECT_EQ(box.size(), c.size);
        // OK stays at the bottom centre, wholly inside.
        const QRect ok = box.BitBtnClose->geometry();
        EXPECT_TRUE(box.rect().contains(ok));
        EXPECT_NEAR(ok.center().x(), box.width() / 2, 1);
        // The 18-pixel gap below the OK button stays the same at every size.
        EXPECT_EQ(box.height() - ok.bottom(), 202 - 184);
    }
    mainwindow::TFormAbout box;
    box.FitToScreen(120, 1);
    QDir().mkpath(KESTRUNE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(box.grab().save(KESTRUNE_BUILD_DIR "/screenshots/about_120dpi.png"));
}

// Not a check: the About box as people see it.
TEST(AboutBox, Screenshot) {
    mainwindow::TFormAbout box;
    QDir().mkpath(KESTRUNE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(box.grab().save(KESTRUNE_BUILD_DIR "/screenshots/about.png"));
}
