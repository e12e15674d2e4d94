// What the window system keeps outside the program: the lock keys' state, so a lock
// switched while another window had the keyboard (or before the program started) shows
// as it is, and whether a window manager runs, which the main window's first show needs.
#pragma once

#include <optional>

class QWidget;

namespace platform {

// On for Caps Lock, Num Lock or Scroll Lock (virtual-key codes), read from the X
// keyboard's indicators; nullopt off X (offscreen tests) or for another key.
std::optional<bool> WindowSystemLockState(unsigned virtual_key);

// False on an X display without a window manager; true elsewhere.
bool WindowManagerRunning();

// The main window's first show, maximised and active. Without a window manager nobody
// maximises or activates it, so it is given the screen's work area and the keyboard
// itself.
void ShowMainWindowMaximized(QWidget* window);

// A long run keeps the screen awake: KeepAwakeBegin switches the X screen saver off and
// sets `wasActive` when it had been on, KeepAwakeEnd puts the saver's settings back as they
// were when `wasActive` says so. Off X both do nothing.
void KeepAwakeBegin(bool& wasActive);
void KeepAwakeEnd(bool wasActive);

}  // namespace platform
