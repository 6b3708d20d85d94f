/*
 * Draws the frame and background of line-edit panels from a cache of pixmaps, one per look, and
 * leaves every other primitive to the base style. drawPrimitive decides whether a paint can be
 * served from the cache, builds the Look key from the option and painter, and searches panels_ for
 * it. On a miss, Draw renders the panel once into an offscreen pixmap. The cache is mutable state
 * changed inside const methods and holds at most kMostLooks entries, dropping the oldest first.
 */
#include "app/window/CachedPanelStyle.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>
#include <iterator>

namespace vantrel {

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  // A pixmap copied at the rect's top-left only matches a direct draw when the painter does
  // nothing more than translate, paints fully opaque and uses plain source-over; scaling,
  // rotation, partial opacity or other blend modes take the uncached path.
  if (element != PE_PanelLineEdit || frame == nullptr || option->rect.isEmpty() ||
      painter->transform().type() > QTransform::TxTranslate || painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // Any change in size, pixel ratio, palette, colour group, state, direction, frame widths,
  // features or base style gives a new key, so a stale pixmap is never reused for a different
  // look.
  const Look look{option->rect.size(),
                  painter->device()->devicePixelRatio(),
                  option->palette.cacheKey(),
                  static_cast<int>(option->palette.currentColorGroup()),
                  static_cast<int>(option->state),
                  static_cast<int>(option->direction),
                  frame->lineWidth,
                  frame->midLineWidth,
                  static_cast<int>(frame->features),
                  baseStyle()};
  auto cached = std::find_if(panels_.begin(), panels_.end(),
                             [&look](const Panel& panel) { return panel.look == look; });
  if (cached == panels_.end()) {
    // A handful of looks per field; a long-lived window that goes through
    // many (resizes, colour changes) keeps only the latest.
    if (panels_.size() >= kMostLooks) panels_.erase(panels_.begin());
    panels_.push_back({look, Draw(*frame, look.devicePixelRatio, widget)});
    // On a miss cached was end(); it now points at the entry just appended.
    cached = std::prev(panels_.end());
  }
  painter->drawPixmap(option->rect.topLeft(), cached->pixmap);
}

QPixmap CachedPanelStyle::Draw(const QStyleOptionFrame& frame, qreal devicePixelRatio,
                               const QWidget* widget) const {
  // The pixmap is sized in device pixels: a 100x24 rect at ratio 2 gives 200x48, and setting the
  // ratio back to 2 makes it paint at 100x24 logical pixels.
  QPixmap pixmap(frame.rect.size() * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // Transparent, so the rounded corners show whatever lies behind the field.
  pixmap.fill(Qt::transparent);
  QStyleOptionFrame atOrigin = frame;
  // Drawn at the pixmap's origin; drawPrimitive places it at the real position.
  atOrigin.rect.moveTo(0, 0);
  QPainter painter(&pixmap);
  QProxyStyle::drawPrimitive(PE_PanelLineEdit, &atOrigin, &painter, widget);
  return pixmap;
}

}  // namespace vantrel
