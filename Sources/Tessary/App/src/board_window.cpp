#include "tessary_app/board_window.hpp"

#include <QCloseEvent>
#include <QEvent>

namespace tessary_app {

void BoardWindow::closeEvent(QCloseEvent* event) {
  if (shouldClose && !shouldClose()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void BoardWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && occlusionChanged) {
    occlusionChanged(isMinimized() || !isVisible());
  }
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && becameKey) becameKey();
}

void BoardWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (occlusionChanged) occlusionChanged(isMinimized());
}

void BoardWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  if (occlusionChanged) occlusionChanged(true);
}

void BoardWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (laidOut) laidOut();
}

}  // namespace tessary_app
