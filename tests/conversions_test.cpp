#include <gtest/gtest.h>
#include "textio/realtext.h"
#include <cstring>
#include <string>
using namespace pointside;
TEST(Smoke, Works) {
  char text[256];
  int n = FormatReal(1.0L, 3, 3, text);
  EXPECT_EQ(std::string(text, n), "1.000");
}
