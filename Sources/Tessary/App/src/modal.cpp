#include "tessary_app/modal.hpp"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "tessary_app/quit_always.hpp"

namespace tessary_app::Modal {

namespace {

QPointer<QWidget>& boardWindow() {
  static QPointer<QWidget> w;
  return w;
}

// The visible sheet attached to `w`, if any.
QWidget* attachedSheet(QWidget* w) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != w && top->isVisible() && isSheet(top) && top->parentWidget()->window() == w) {
      return top;
    }
  }
  return nullptr;
}

QWidget* usable(QWidget* candidate) {
  if (!candidate || isSheet(candidate)) return nullptr;
  const Qt::WindowFlags flags = candidate->windowFlags();
  if (flags.testFlag(Qt::FramelessWindowHint) || flags.testFlag(Qt::WindowStaysOnTopHint) ||
      flags.testFlag(Qt::ToolTip) || (flags & Qt::WindowType_Mask) == Qt::Popup) {
    return nullptr;
  }
  if (candidate->isMinimized()) candidate->showNormal();
  if (!candidate->isVisible()) return nullptr;
  QWidget* at = candidate;
  while (QWidget* sheet = attachedSheet(at)) at = sheet;
  return at;
}

template <class D>
int runDialog(D& dialog) {
  if (QuitAlways::shared().quitting) return kAbort;
  QWidget* on = host();
  if (!on) {
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
  }
  on->raise();
  on->activateWindow();
  dialog.setParent(on, dialog.windowFlags() | Qt::Dialog);
  dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec();
}

}  // namespace

void setBoardWindow(QWidget* window) { boardWindow() = window; }

bool isSheet(const QWidget* w) {
  return w && qobject_cast<const QDialog*>(w) && w->isWindow() && w->parentWidget() &&
         w->windowModality() == Qt::WindowModal;
}

QWidget* host() {
  if (QWidget* key = QApplication::activeWindow()) {
    const bool panel = (key->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    if (!(panel && !isSheet(key))) {
      QWidget* start = isSheet(key) ? key->parentWidget()->window() : key;
      if (QWidget* w = usable(start)) return w;
    }
  }
  if (QWidget* w = usable(boardWindow().data())) return w;
  return nullptr;
}

int run(QMessageBox& alert) { return runDialog(alert); }

int run(QFileDialog& panel) {
  if (QuitAlways::shared().quitting) return kAbort;
  const int answer = runDialog(panel);
  return answer == QDialog::Accepted ? answer : (answer == kAbort ? kAbort : kCancel);
}

void show(QMessageBox* alert) {
  if (QuitAlways::shared().quitting) {
    delete alert;
    return;
  }
  if (QWidget* on = host()) {
    alert->setParent(on, alert->windowFlags() | Qt::Dialog);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return;
  }
  run(*alert);
  delete alert;
}

}  // namespace tessary_app::Modal
