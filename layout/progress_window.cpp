// The progress window's definition; the run changes its caption and texts, never its layout.
#include "layout/progress_window.h"

namespace fvn::layout {

ui::ProgressLayout ProgressWindowLayout() {
  ui::ProgressLayout l;
  l.caption = "Report Progress...";
  l.width = 142;
  l.height = 59;
  // clang-format off
  l.controls = {
      // number              x   y    w   h   label
      {kProgressBar,         15, 15, 111, 12, ""},
      {kProgressUserString,   0,  3, 141, 10, ""},
      {kProgressPctText,      0, 30, 141, 10, ""},
      {kProgressCancel,      45, 42,  50, 15, "Cancel"},
  };
  // clang-format on
  return l;
}

}  // namespace fvn::layout
