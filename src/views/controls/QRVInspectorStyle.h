#pragma once

#include <QColor>

class QPainter;
class QRectF;

// The one place that defines the look of the inspector sections and the small controls: their
// colours, the fading hairline, the header height and the dark (HUD) variant's colours.
namespace QRVInspectorStyle {

// Height of a section's header strip, in pixels.
inline constexpr int headerHeight = 26;

// A 1 px horizontal line across `rect` in grey of level 0.6, opaque in the middle and fading out
// to both ends.
void drawFadingHairline(QPainter *painter, const QRectF &rect);

// The colour with v added to (lighten) or taken from (darken) its red, green and blue, clamped to
// 0...1, opaque.
QColor lightenColorByValue(const QColor &color, float v);
QColor darkenColorByValue(const QColor &color, float v);

// Tinted (accent) buttons: the base colour when enabled and when disabled, and the shade step.
QColor tintedBaseColor(bool enabled);
inline constexpr float tintedShadeStep = 0.12f;

QColor darkBackgroundColor();   // grey 0.25: the dark panels
QColor tabBarBackgroundColor(); // the inspector tab bar
QColor hudTitleColor();         // section titles in the dark window
QColor hudButtonTitleColor();   // header button titles in the dark window
inline constexpr int hudTitlePointSize = 17;

} // namespace QRVInspectorStyle
