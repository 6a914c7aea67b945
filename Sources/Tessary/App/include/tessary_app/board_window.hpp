// BoardWindow: the one board window. Closing it is a request the application answers (in a
// normal run the window only hides); its visibility and activation are reported back so the
// application and the canvas can follow them.
#pragma once

#include <functional>

#include <QMainWindow>

namespace tessary_app {

class BoardWindow : public QMainWindow {
 public:
  using QMainWindow::QMainWindow;

  // Answers whether the window may really close.
  std::function<bool()> shouldClose;
  // Called after every layout pass.
  std::function<void()> laidOut;
  // The window became visible or hidden, minimised or shown again (true: not visible).
  std::function<void(bool)> occlusionChanged;
  // The window became the active (key) window.
  std::function<void()> becameKey;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tessary_app
