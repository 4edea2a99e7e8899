/*
 * Gives the skin's picture buttons their mouse behaviour and makes them, and any widget marked as
 * a slider, readable by assistive technology. One accessibility factory, installed by the first
 * SkinButton or MakeAccessibleSlider call, builds a button interface for each SkinButton and a
 * slider interface for each widget in the shared Sliders table. Slider interfaces keep no data of
 * their own: every query looks the widget up again, so a later MakeAccessibleSlider call for the
 * same widget takes effect at once. A button is pressed by the mouse (press, then release) or
 * through Press.
 */
#include "skin/skin_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QMouseEvent>
#include <algorithm>

#include "skin/images.h"

namespace mainwindow {

namespace {

// A function-local static, so the table exists before its first use from any caller.
QHash<QObject*, SliderAccess>& Sliders() {
    static QHash<QObject*, SliderAccess> sliders;
    return sliders;
}

// The first line of a hint is what the control is; the rest says more.
QString FirstLine(const QString& hint) {
    return hint.section('\n', 0, 0).trimmed();
}

class SkinButtonAccessible : public QAccessibleWidget {
  public:
    explicit SkinButtonAccessible(SkinButton* b) : QAccessibleWidget(b, QAccessible::Button) {}
    SkinButton* Button() const { return static_cast<SkinButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        const QString hint = Button()->toolTip();
        // The name is the accessible name when one is set, otherwise the first line of the
        // tooltip; the whole tooltip becomes the description.
        if (t == QAccessible::Name)
            return Button()->accessibleName().isEmpty() ? FirstLine(hint)
                                                        : Button()->accessibleName();
        if (t == QAccessible::Description) return hint;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        // Reported as disabled only when an enabled callback exists and returns false, the same
        // test the mouse handlers use.
        if (Button()->enabled && !Button()->enabled()) st.disabled = true;
        return st;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Activation goes through Press, so it obeys enabled and restoreAtRelease like a mouse
        // release, but without the one-pixel shift.
        if (name == pressAction()) Button()->Press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SliderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}
    const SliderAccess* Access() const {
        auto it = Sliders().constFind(widget());
        return it == Sliders().constEnd() ? nullptr : &*it;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        const SliderAccess* a = Access();
        if (a && t == QAccessible::Name) return a->name;
        // The value reads with one decimal, e.g. 37 as "37.0".
        if (a && t == QAccessible::Value) return QString::number(currentValue().toDouble(), 'f', 1);
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override {
        const SliderAccess* a = Access();
        // With no registered entry, or no value callback, the slider reads 0.
        return a && a->value ? a->value() : 0.0;
    }
    void setCurrentValue(const QVariant& v) override {
        const SliderAccess* a = Access();
        if (!a || !a->setValue) return;
        // Requests are clamped first: with range 0..100, a request of 150 sets 100. A slider with
        // no setValue ignores requests.
        a->setValue(std::clamp(v.toDouble(), a->minimum, a->maximum));
    }
    QVariant maximumValue() const override {
        const SliderAccess* a = Access();
        return a ? a->maximum : 0.0;
    }
    QVariant minimumValue() const override {
        const SliderAccess* a = Access();
        return a ? a->minimum : 0.0;
    }
    QVariant minimumStepSize() const override { return 1.0; }
};

QAccessibleInterface* SkinFactory(const QString&, QObject* object) {
    if (auto* b = qobject_cast<SkinButton*>(object)) return new SkinButtonAccessible(b);
    // Only widgets registered through MakeAccessibleSlider become sliders. Returning nullptr
    // leaves the object to Qt's other factories and default interfaces.
    if (Sliders().contains(object))
        if (auto* w = qobject_cast<QWidget*>(object)) return new SliderAccessible(w);
    return nullptr;
}

} // namespace

void InstallSkinAccessibility() {
    // The static's initialiser runs once, so the factory is installed only once, however many
    // controls call this.
    static const bool installed = [] {
        QAccessible::installFactory(SkinFactory);
        return true;
    }();
    (void)installed;
}

void MakeAccessibleSlider(QWidget* control, SliderAccess access) {
    InstallSkinAccessibility();
    Sliders().insert(control, std::move(access));
    // Drops the entry when the widget is destroyed, so Access never returns an entry for a dead
    // widget.
    QObject::connect(control, &QObject::destroyed, [control] { Sliders().remove(control); });
}

SkinButton::SkinButton(QWidget* parent, const QString& normal, const QString& hover, QPoint at)
    : QLabel(parent), normal_(normal), hover_name_(hover) {
    InstallSkinAccessibility();
    setPixmap(Form4().Picture(normal_));
    // The size comes from the picture in device-independent pixels, so a high-DPI picture does not
    // make the button larger.
    resize(pixmap().deviceIndependentSize().toSize());
    move(at);
    // Tracking delivers mouse moves with no button held, and those moves show the hover picture.
    setMouseTracking(true);
}

void SkinButton::SetPictures(const QString& normal, const QString& hover) {
    normal_ = normal;
    hover_name_ = hover;
    // Keeps the current hover state: if the hover picture is up, the new hover picture replaces
    // it.
    setPixmap(Form4().Picture(hover_ ? hover_name_ : normal_));
}

void SkinButton::ShowHover() {
    hover_ = true;
    setPixmap(Form4().Picture(hover_name_));
}

void SkinButton::RestoreNormal() {
    hover_ = false;
    setPixmap(Form4().Picture(normal_));
}

void SkinButton::mouseMoveEvent(QMouseEvent* e) {
    if (enabled && !enabled()) return;
    if (!hover_) ShowHover();
    if (onHover) onHover();
    e->accept();
}

void SkinButton::mousePressEvent(QMouseEvent* e) {
    if (enabled && !enabled()) return;
    down_ = true;
    // down_ records that this button accepted the press. Only then does the release undo the shift
    // and click.
    move(pos() + QPoint(1, 1));
    e->accept();
}

void SkinButton::Press() {
    if (enabled && !enabled()) return;
    if (restoreAtRelease) RestoreNormal();
    if (onClick) onClick();
}

void SkinButton::mouseReleaseEvent(QMouseEvent* e) {
    // A release with no accepted press does nothing, so the one-pixel shift is undone exactly once
    // per press.
    if (!down_) return;
    down_ = false;
    move(pos() - QPoint(1, 1));
    if (restoreAtRelease) RestoreNormal();
    e->accept();
    // onClick runs last, after the button is back in place and its picture reset, so whatever it
    // does (such as closing the window) finds the button at rest.
    if (onClick) onClick();
}

} // namespace mainwindow
