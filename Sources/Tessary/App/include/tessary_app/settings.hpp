// The program's settings store ("the standard defaults"). A normal run keeps it under the XDG
// config folder; a scripted run keeps it in the file "defaults" of its sandbox's "Preferences"
// folder and starts it empty, so a scripted run never reads or writes the person's settings.
#pragma once

class QSettings;

namespace tessary_app {

// Fixes the store for this run (and empties it in a scripted run); called once, first thing in
// the entry point. Launch arguments never become settings: nothing reads them into the store.
void startSettings();
// The store of this run (made by startSettings, or on first use).
QSettings& defaults();

}  // namespace tessary_app
