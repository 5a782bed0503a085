// Dialog-unit geometry and the dialog font.
#include "platform/ui/qt/DialogUnits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "platform/ui/qt/QtText.h"

namespace {
constexpr char LETTERS_52[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// How far an edge may move to land on a whole device pixel: enough for every ratio a display
// setting offers in steps of 0.25 (at most four pixels per cycle), and a best fit beyond.
constexpr int MAX_EDGE_SHIFT = 3;
constexpr double WHOLE_PIXEL_TOLERANCE = 1e-6;

// How far value x ratio lies from a whole device pixel.
double OffWholePixel(int value, qreal ratio) {
    const double device = value * ratio;
    return std::abs(device - std::round(device));
}

// The value nearest to value whose device position is closest to a whole pixel.
int AlignEdge(int value, qreal ratio) {
    int best = value;
    for (int shift = 1; shift <= MAX_EDGE_SHIFT; ++shift) {
        if (OffWholePixel(best, ratio) < WHOLE_PIXEL_TOLERANCE) {
            break;
        }
        for (int candidate : {value - shift, value + shift}) {
            if (OffWholePixel(candidate, ratio) + WHOLE_PIXEL_TOLERANCE <
                OffWholePixel(best, ratio)) {
                best = candidate;
            }
        }
    }
    return best;
}

// a * b / c rounded to nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}
}  // namespace

BaseUnits BaseUnitsFromMetrics(int width52Letters, int fontHeight) {
    return {(width52Letters / 26 + 1) / 2, fontHeight};
}

QRect DialogUnitsToPixels(int x, int y, int width, int height, BaseUnits base) {
    return QRect(MulDiv(x, base.horizontal, 4), MulDiv(y, base.vertical, 8),
                 MulDiv(width, base.horizontal, 4), MulDiv(height, base.vertical, 8));
}

QRect AlignToDevicePixels(const QRect& area, qreal ratio) {
    const int left = AlignEdge(area.left(), ratio);
    const int top = AlignEdge(area.top(), ratio);
    const int right = std::max(left, AlignEdge(area.right(), ratio));
    const int bottom = std::max(top, AlignEdge(area.bottom(), ratio));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QFont font(ToQString(dialogTemplate.fontName));
    if (!QFontInfo(font).exactMatch()) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    if (dialogTemplate.fontPoints > 0) {
        font.setPointSize(dialogTemplate.fontPoints);
    }
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    return BaseUnitsFromMetrics(metrics.horizontalAdvance(QString::fromLatin1(LETTERS_52)),
                                metrics.height());
}
