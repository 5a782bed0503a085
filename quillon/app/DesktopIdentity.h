// How the desktop knows Quillon's windows: by the id of its desktop entry (Wayland's application
// id) and by the window class, which the entry names as its StartupWMClass (X11), so that docks
// and task bars group the windows under the entry and can pin it.
#pragma once

// packaging/com.vellmar.quillon.desktop.in, installed as DESKTOP_FILE_ID + ".desktop".
inline constexpr char DESKTOP_FILE_ID[] = "com.vellmar.quillon";
inline constexpr char WINDOW_CLASS[] = "quillon";
