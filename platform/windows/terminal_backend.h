// The terminal back end: a person at a tty. Message boxes wait for Enter, the progress window
// is one live line on stderr, and the preview asks whether to print when the host left the
// answer to the user.
#ifndef FVN27_PLATFORM_WINDOWS_TERMINAL_BACKEND_H
#define FVN27_PLATFORM_WINDOWS_TERMINAL_BACKEND_H

#include <memory>

#include "platform/windows/window_system.h"

namespace fvn::ui {

// True when stdin and stderr are both a terminal.
bool HaveTerminal();

std::unique_ptr<WindowSystem> MakeTerminalBackend();

}  // namespace fvn::ui

#endif  // FVN27_PLATFORM_WINDOWS_TERMINAL_BACKEND_H
