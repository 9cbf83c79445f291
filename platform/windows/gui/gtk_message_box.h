// The modal message box on the desktop: information icon, caption, text and one OK button.
#ifndef FVN27_PLATFORM_WINDOWS_GUI_GTK_MESSAGE_BOX_H
#define FVN27_PLATFORM_WINDOWS_GUI_GTK_MESSAGE_BOX_H

#include <string_view>

namespace fvn::ui::gui {

// Shows the box and returns when the person has pressed OK or closed it. Texts are UTF-8.
// Needs the toolkit on the calling thread (AcquireToolkit).
void RunGtkMessageBox(std::string_view text, std::string_view caption);

}  // namespace fvn::ui::gui

#endif  // FVN27_PLATFORM_WINDOWS_GUI_GTK_MESSAGE_BOX_H
