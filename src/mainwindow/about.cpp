/*
 * Builds and shows the modal About box: the program picture, a title drawn twice for a shadow, the
 * maker's address as a clickable label and an OK button. The constructor lays everything out for
 * an unscaled screen. FitToScreen, called from ShowAbout before centring and again from showEvent,
 * resizes the box for the actual screen and moves the OK button to keep its bottom margin. Clicks
 * on the address label reach the box through its event filter.
 */
#include "mainwindow/about.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <cmath>

#include "mainwindow/system.h"
#include "skin/images.h"
#include "skin/look.h"
#include "state/version.h"

namespace mainwindow {

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setWindowTitle("About Kestrune");
    // Starts at the plain size. SizeForScreen(96, 1) gives 96, not 120, so the box is 361 x 202
    // until FitToScreen sees the real screen.
    setFixedSize(SizeForScreen(96, 1));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 233, 231));
    // Dark text on the box's light surface, whatever the application's look.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, QColor(32, 32, 32));
    setPalette(pal);
    setAutoFillBackground(true);

    ImageAbout = new QLabel(this);
    ImageAbout->setPixmap(Form4().Picture("ImageAbout"));
    ImageAbout->setGeometry(24, 24, 64, 64);

    QFont title("Liberation Sans");
    title.setPixelSize(21);
    title.setBold(true);
    auto heading = [&](QColor colour, QPoint at) {
        auto* l = new QLabel(QString("Kestrune ") + core::kVersion, this);
        l->setFont(title);
        SetTextColour(l, colour);
        l->adjustSize();
        l->move(at);
        return l;
    };
    // The shadow first, so the title lies over it.
    Lab1 = heading(QColor(160, 160, 160), QPoint(121, 35));
    Lab1->setObjectName("Lab1");
    Lab2 = heading(QColor(32, 48, 112), QPoint(120, 34));
    Lab2->setObjectName("Lab2");

    auto* line = new QLabel("Sound recorder", this);
    line->move(121, 68);

    // RemoveScheme leaves the address beginning with "//", and mid(2) drops those two characters,
    // so the label shows only the host and path.
    LabWWW = new QLabel(QUrl(QString::fromLatin1(kMakerWebAddress))
                            .toDisplayString(QUrl::RemoveScheme | QUrl::StripTrailingSlash)
                            .mid(2),
                        this);
    QFont link = LabWWW->font();
    link.setUnderline(true);
    LabWWW->setFont(link);
    SetTextColour(LabWWW, QColor(0, 0, 128));
    LabWWW->setCursor(Qt::PointingHandCursor);
    LabWWW->adjustSize();
    LabWWW->move(121, 110);
    LabWWW->installEventFilter(this);

    BitBtnClose = new QPushButton("OK", this);
    BitBtnClose->setGeometry(143, 160, 75, 25);
    BitBtnClose->setDefault(true);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

QSize TFormAbout::SizeForScreen(qreal logicalDpi, qreal ratio) {
    if (ratio <= 0) ratio = 1;
    // The test is on the rounded product, so 96 at 1.25 and 120 at 1 both reach the larger size.
    // At 1.25 that gives 430/1.25 x 320/1.25 = 344 x 256 window units. A ratio of zero or below is
    // treated as 1.
    if (std::lround(logicalDpi * ratio) != 120) return QSize(361, 202);
    return QSize(std::lround(430 / ratio), std::lround(320 / ratio));
}

void TFormAbout::FitToScreen(qreal logicalDpi, qreal ratio) {
    const QSize size = SizeForScreen(logicalDpi, ratio);
    // Returns early at the current size, so the repeat call from showEvent after ShowAbout changes
    // nothing.
    if (size == this->size()) return;
    // QRect::bottom() is top + height - 1, hence the +1 below. At 202 high with the button at 160
    // and 25 high, bottom is 184 and the margin 18. At 344 x 256 the button moves to x (344-75)/2
    // = 134, y 256-18-25+1 = 214.
    const int bottomMargin = height() - BitBtnClose->geometry().bottom();
    setFixedSize(size);
    BitBtnClose->move((size.width() - BitBtnClose->width()) / 2,
                      size.height() - bottomMargin - BitBtnClose->height() + 1);
}

void TFormAbout::showEvent(QShowEvent* e) {
    if (QScreen* s = screen()) FitToScreen(s->logicalDotsPerInch(), s->devicePixelRatio());
    QDialog::showEvent(e);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* e) {
    if (watched == LabWWW && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The box goes first, then the page opens; a page that cannot open says nothing.
        accept();
        Seams().OpenUrl(QUrl(QString::fromLatin1(kMakerWebAddress)));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void ShowAbout(QWidget* main) {
    // The box lives on the stack, and exec blocks until it closes.
    TFormAbout box(main);
    // The size first, so the box is centred as it will be shown.
    if (QScreen* s = main ? main->screen() : box.screen())
        box.FitToScreen(s->logicalDotsPerInch(), s->devicePixelRatio());
    if (main) {
        QRect m = main->frameGeometry();
        box.move(m.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

} // namespace mainwindow
