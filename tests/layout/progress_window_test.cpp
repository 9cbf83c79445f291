// The progress window as defined, before the run sets its own caption and texts.
#include "layout/progress_window.h"

#include <gtest/gtest.h>

namespace fvn::layout {
namespace {

TEST(ProgressWindowLayoutTest, AsDefined) {
  const ui::ProgressLayout l = ProgressWindowLayout();
  EXPECT_EQ(l.caption, "Report Progress...");
  EXPECT_EQ(l.width, 142);
  EXPECT_EQ(l.height, 59);
  ASSERT_EQ(l.controls.size(), 4u);
  struct Want {
    int number, x, y, w, h;
    const char* label;
  };
  const Want want[] = {{1, 15, 15, 111, 12, ""},
                       {2, 0, 3, 141, 10, ""},
                       {3, 0, 30, 141, 10, ""},
                       {4, 45, 42, 50, 15, "Cancel"}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.number);
    const ui::ProgressLayout::Control* c = nullptr;
    for (const auto& k : l.controls)
      if (k.number == w.number) c = &k;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->x, w.x);
    EXPECT_EQ(c->y, w.y);
    EXPECT_EQ(c->w, w.w);
    EXPECT_EQ(c->h, w.h);
    EXPECT_EQ(c->label, w.label);
  }
}

}  // namespace
}  // namespace fvn::layout
