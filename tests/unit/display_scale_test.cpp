// Window sizes on screens of other densities than 96 DPI.
#include <gtest/gtest.h>

#include "ui/display_scale.h"

namespace {

TEST(DisplayScale, TheNearestQuarterOfTheDensityOver96) {
  struct Case {
    double dpi;
    double scale;
  } cases[] = {
      {96, 1.0},    {93, 1.0},     {100, 1.0},   {107.9, 1.0},  // X servers' usual 93 or 100
      {108, 1.25},  {120, 1.25},   {144, 1.5},   {168, 1.75},
      {192, 2.0},   {240, 2.5},    {288, 3.0},   {72, 0.75},
      {10, 0.25},   {0, 0.25},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::display_scale(c.dpi), c.scale) << c.dpi;
}

TEST(DisplayScale, SizesOfTheWindows) {
  struct Case {
    int width, height;
    double scale;
    const char* size;
  } cases[] = {
      {500, 300, 1.0, "500x300"},  {500, 300, 1.25, "625x375"}, {500, 300, 1.5, "750x450"},
      {500, 300, 2.0, "1000x600"}, {300, 200, 1.75, "525x350"}, {300, 200, 1.25, "375x250"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::scaled_size(c.width, c.height, c.scale), c.size) << c.scale;
  EXPECT_EQ(ui::scaled(20, 1.25), 25);
  EXPECT_EQ(ui::scaled(5, 1.5), 8);  // half a pixel rounds up
  EXPECT_EQ(ui::scaled(10, 1.75), 18);
}

}  // namespace
