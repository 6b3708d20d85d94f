#include "app/window/MainFormLayout.h"

#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace vantrel::layout {

void Put(QWidget& widget, const Place& where) {
  widget.setObjectName(where.name);
  widget.setGeometry(PixelRect(where));
}

void SetWindowLook(QWidget& window) {
  window.setWindowTitle("VANTREL 1.0");
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addFile(QString(":/vantrel/vantrel-%1.png").arg(size));
  window.setWindowIcon(icon);

  QPalette grey = window.palette();
  grey.setColor(QPalette::Window, kLightGrey);
  window.setPalette(grey);
  window.setAutoFillBackground(true);
  // The layout was drawn for a narrow 8-point dialog font; the desktop's
  // usual 9 to 11 points of a wide family would push captions past the
  // window's edge. The controls inherit the window's font.
  QFont dialogFont = window.font();
  if (dialogFont.pointSizeF() > 8) dialogFont.setPointSizeF(8);
  dialogFont.setFamilies({"Liberation Sans", "Arimo", "Arial", dialogFont.family()});
  window.setFont(dialogFont);
  // The client area; the frame and title bar lie outside it.
  window.setGeometry(Px(864), Px(1284), Px(7584), Px(5124));
}

void AddCaptionsAndLines(QWidget& window) {
  for (const Caption& caption : kLabels) {
    auto* label = new QLabel(caption.text, &window);
    Put(*label, caption.place);
    // Labels fit their captions, all but the Summary heading.
    if (QLatin1String(caption.place.name) != QLatin1String("Label12")) label->adjustSize();
  }

  for (const Place& where : kLines) {
    auto* line = new QFrame(&window);
    line->setObjectName(where.name);
    line->setFrameShape(where.width == 0 ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setGeometry(Px(where.left), Px(where.top), Px(where.width) + 1, Px(where.height) + 1);
  }
}

void AddIcon(QWidget& window) {
  // At its own size: the picture fits the image.
  auto* image = new QLabel(&window);
  image->setObjectName("Image1");
  image->setPixmap(QPixmap(":/vantrel/vantrel-32.png"));
  image->setGeometry(Px(6480), Px(4440), 32, 32);
}

}  // namespace vantrel::layout
