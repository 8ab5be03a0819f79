#pragma once

#include <QProxyStyle>

// The application's style, for the form's group box and check boxes, with what the fixed layout needs:
// - the group caption inset from the box's left edge by 8 pixels at 96 dpi, as most styles and the Windows
//   program place it (Fusion puts it at the very edge, which here is the window's);
// - a check box indicator that fits the control's 17-pixel row: a style that draws a larger one has it
//   drawn scaled down about its centre, the control keeping its place and size;
// - under Fusion, the group frame drawn as an outline of the style's own colours: Fusion draws it from an
//   image file, whose first read loads every image format plugin (and the SVG library) before the window's
//   first frame.
class FormStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Over a new instance of the style `key` names (QStyleFactory's keys).
    explicit FormStyle(const QString& key);

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    bool overFusion_;
};
