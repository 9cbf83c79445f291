// The progress window P1$PROGRESSWINDOW as defined: caption, size in dialog units and its four
// controls (bar, message line, percent line, Cancel button).
#ifndef FVN27_LAYOUT_PROGRESS_WINDOW_H
#define FVN27_LAYOUT_PROGRESS_WINDOW_H

#include "platform/windows/window_system.h"

namespace fvn::layout {

inline constexpr int kProgressBar = 1;
inline constexpr int kProgressUserString = 2;
inline constexpr int kProgressPctText = 3;
inline constexpr int kProgressCancel = 4;

ui::ProgressLayout ProgressWindowLayout();

}  // namespace fvn::layout

#endif  // FVN27_LAYOUT_PROGRESS_WINDOW_H
