/*
 * Saves the arch tree as text and overwrites a fixed file with it.
 */
#include <fstream>
#include <gtest/gtest.h>
#include "base/k_stbuf.h"
#include "tree/k_udtext.h"
#include "qzwin_fixture.h"
TEST_F(QzSpaceTest, ZZWriteSeed) {
  TK_SerialTextBuf buf; K_SaveTreeToText(arch, buf, true);
  std::ofstream("/tmp/seed_space.txt") << buf.Lines.Text();
}
