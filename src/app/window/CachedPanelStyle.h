#pragma once

#include <QPixmap>
#include <QProxyStyle>
#include <cstddef>
#include <vector>

class QStyleOptionFrame;

namespace vantrel {

// The style of the counter fields. A run repaints a field at once for every
// number it shows, thousands of times a run; the frame and background of a
// field stay the same from one number to the next, and drawing them (rounded,
// smoothed lines) cost far more than the number itself. They are drawn once
// for each look a field takes (size, state, colours) and copied from then on;
// the text is drawn as any line edit draws it.
class CachedPanelStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

 private:
  static constexpr std::size_t kMostLooks = 32;

  struct Look {
    QSize size;
    qreal devicePixelRatio;
    qint64 palette;
    int colourGroup, state, direction, lineWidth, midLineWidth, features;
    const QStyle* base;
    bool operator==(const Look&) const = default;
  };
  struct Panel {
    Look look;
    QPixmap pixmap;
  };

  QPixmap Draw(const QStyleOptionFrame& frame, qreal devicePixelRatio, const QWidget* widget) const;

  mutable std::vector<Panel> panels_;
};

}  // namespace vantrel
