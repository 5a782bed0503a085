// The indicator's box and check mark in the palette's text colours over its base colour.
#include "platform/ui/qt/QtIndicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// The check mark's corners as fractions of the box, and its stroke as a fraction of the box.
constexpr QPointF MARK[] = {{0.22, 0.52}, {0.42, 0.72}, {0.78, 0.28}};
// For a 16-pixel box, the pen is 0.14 * 16 = 2.24 pixels wide.
constexpr qreal MARK_STROKE = 0.14;
}  // namespace

CQtIndicator::CQtIndicator(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void CQtIndicator::paintEvent(QPaintEvent* event) {
    (void)event;
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    // The label is drawn by the style inside the contents rectangle; the box is then painted by
    // hand in place of the style's indicator.
    QStyleOptionButton label = option;
    label.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    painter.drawControl(QStyle::CE_CheckBoxLabel, label);

    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
    // Width 0 is a cosmetic one-pixel pen, and the half-pixel inset puts it on pixel centres
    // inside the box, so the outline stays sharp.
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    if (isChecked()) {
        QPainterPath mark;
        // For a 16-pixel box at (0,0), the mark runs (3.52,8.32) to (6.72,11.52) to (12.48,4.48).
        mark.moveTo(box.left() + MARK[0].x() * box.width(), box.top() + MARK[0].y() * box.height());
        for (const QPointF& corner : {MARK[1], MARK[2]}) {
            mark.lineTo(box.left() + corner.x() * box.width(),
                        box.top() + corner.y() * box.height());
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Text), MARK_STROKE * box.width(),
                            Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPath(mark);
    }
    // The box is drawn by hand, so the focus frame is drawn here too, which keeps keyboard focus
    // visible.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
