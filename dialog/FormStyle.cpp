#include "FormStyle.h"

#include <QCheckBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

// Pixels at 96 dpi, on the widget's screen: the layout is drawn at 96 dpi and scaled with the DPI.
int scaled(int pixels, const QWidget* widget) {
    return widget ? qRound(pixels * widget->logicalDpiX() / 96.0) : pixels;
}

} // namespace

FormStyle::FormStyle(const QString& key)
    : QProxyStyle(QStyleFactory::create(key)),
      overFusion_(baseStyle()->objectName().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

int FormStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    if ((metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) &&
        qobject_cast<const QCheckBox*>(widget))
        return std::min(size, widget->height());
    return size;
}

QRect FormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl subControl, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_GroupBox && (subControl == SC_GroupBoxLabel || subControl == SC_GroupBoxCheckBox)) {
        const int inset = scaled(8, widget) - (rect.left() - option->rect.left());
        if (inset > 0)
            rect.translate(inset, 0);
    }
    return rect;
}

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox) {
        const int natural = baseStyle()->pixelMetric(PM_IndicatorHeight, option, widget);
        const int room = std::min(option->rect.width(), option->rect.height());
        if (natural > room && room > 0) {
            // The style's own indicator at its own size, scaled into the room there is.
            QStyleOptionButton drawn;
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
                drawn = *button;
            else
                drawn.QStyleOption::operator=(*option);
            drawn.rect = QRect(-natural / 2, -natural / 2, natural, natural);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->translate(QRectF(option->rect).center());
            painter->scale(qreal(room) / natural, qreal(room) / natural);
            QProxyStyle::drawPrimitive(element, &drawn, painter, widget);
            painter->restore();
            return;
        }
    }
    if (element == PE_FrameGroupBox && overFusion_) {
        // Where Fusion puts its frame: below the caption, and a few pixels down; in its colours, a shade
        // darker than the window inside.
        const int top =
            std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget), option->fontMetrics.height()) +
            scaled(4, widget);
        const QRectF outline = QRectF(option->rect.adjusted(1, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor window = option->palette.color(QPalette::Window);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(window.darker(113), 1));
        painter->setBrush(window.darker(101));
        painter->drawRoundedRect(outline, 2, 2);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
