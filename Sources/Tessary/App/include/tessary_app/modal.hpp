// Modal: every alert and file panel of the program goes through here, so dialogs appear as sheets
// (window-modal dialogs) on the window the person works in, callers can still wait for the answer,
// and nothing new is shown once a quit has begun. Main thread only.
#pragma once

class QDialog;
class QMessageBox;
class QFileDialog;
class QWidget;

namespace tessary_app::Modal {

// The answer of a dialog ended by a quit.
constexpr int kAbort = -1001;
// The answer of a cancelled file panel.
constexpr int kCancel = 0;

// The board window, tried after the key window; set once at start-up.
void setBoardWindow(QWidget* window);
// The window that should carry a sheet now: the innermost sheet of the first usable candidate
// (the key window, the board window), or null.
QWidget* host();
// Whether the dialog is shown as a sheet (a window-modal dialog on a parent window).
bool isSheet(const QWidget* w);
// Shows the dialog (as a sheet on the host, or application-modal without one) and waits for the
// answer; kAbort at once after a quit began.
int run(QMessageBox& alert);
int run(QFileDialog& panel);
// Shows the alert without waiting (the dialog deletes itself); nothing after a quit began.
void show(QMessageBox* alert);

}  // namespace tessary_app::Modal
