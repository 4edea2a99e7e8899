#pragma once
#include <QColor>
#include <QPalette>

class QApplication;
class QWidget;

namespace mainwindow {

// The one look of every window that is not a skin picture: the dialogs,
// message boxes, input boxes, menus and drop-down lists take the skin's dark
// surface with light text, as the format settings dialog does. Call once,
// right after the application object is made and before any window exists.
// It also keeps text readable on the few windows that paint a light surface
// of their own: when one is shown with window text too faint for its surface
// (below 4.5:1), that text becomes dark.
void ApplyLook(QApplication& app);

// Gives one colour role of a widget's own palette a colour, in every colour
// group; nothing happens when it has that colour already.
void SetColour(QWidget* w, QPalette::ColorRole role, const QColor& c);
// Text in `c` (the window text role).
inline void SetTextColour(QWidget* w, const QColor& c) {
    SetColour(w, QPalette::WindowText, c);
}
// The widget fills its background with `c` behind its children.
void FillBackground(QWidget* w, const QColor& c);

// The palette ApplyLook gives the application.
QPalette DarkPalette();

// Contrast ratio of two colours by their relative luminance (1 to 21), the
// measure used for readable text: 4.5 or more for ordinary text.
double ContrastRatio(const QColor& a, const QColor& b);
double RelativeLuminance(const QColor& c);

} // namespace mainwindow
