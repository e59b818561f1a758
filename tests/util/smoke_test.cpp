/*
 * Checks that files can be written and read in a temporary directory and that the directory is
 * gone once its object is destroyed.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

TEST(TestSupport, TempDirIsPrivateAndRemoved) {
  std::filesystem::path p;
  {
    tavelle::test::TempDir d;
    p = d.path();
    tavelle::test::write_bytes(d / "x.txt", "abc");
    EXPECT_EQ(tavelle::test::read_bytes(d / "x.txt"), "abc");
  }
  EXPECT_FALSE(std::filesystem::exists(p));
}
