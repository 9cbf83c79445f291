// The progress window on the desktop: the form's four controls placed in dialog units (bar,
// message line, percent line, Cancel button), centred, display only.
#ifndef FVN27_PLATFORM_WINDOWS_GUI_GTK_PROGRESS_WINDOW_H
#define FVN27_PLATFORM_WINDOWS_GUI_GTK_PROGRESS_WINDOW_H

#include <memory>

#include "platform/windows/window_system.h"

namespace fvn::ui::gui {

// Needs the toolkit on the calling thread (AcquireToolkit).
std::unique_ptr<ProgressWindow> MakeGtkProgressWindow(const ProgressLayout& layout);

}  // namespace fvn::ui::gui

#endif  // FVN27_PLATFORM_WINDOWS_GUI_GTK_PROGRESS_WINDOW_H
