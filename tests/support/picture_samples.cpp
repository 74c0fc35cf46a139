// Writes the picture cases for the browser's check: NAME.svg for each case,
// and cases.tsv with a line per case: NAME, the sides P1 and P2 must be drawn
// on (right, left, on, or - where the point is not drawn), and whether the
// half-planes are drawn (1 or 0).
//
//   picture_samples DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "support/picture_cases.h"

namespace {

const char* SideName(pointside::ExactSign sign) {
  switch (sign) {
    case pointside::ExactSign::kPositive: return "right";
    case pointside::ExactSign::kNegative: return "left";
    case pointside::ExactSign::kZero: return "on";
    case pointside::ExactSign::kUnknown: break;
  }
  return "-";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: picture_samples DIRECTORY\n", stderr);
    return 2;
  }
  const std::string directory = argv[1];
  std::ofstream list(directory + "/cases.tsv", std::ios::binary);
  for (const pointside::testing::PictureCase& c : pointside::testing::PictureCases()) {
    std::ofstream(directory + "/" + c.name + ".svg", std::ios::binary) << pointside::testing::DrawCase(c.sketch);
    list << c.name << '\t' << SideName(c.drawn[0]) << '\t' << SideName(c.drawn[1]) << '\t' << (c.sides ? 1 : 0) << '\n';
  }
  list.close();
  return list ? 0 : 1;
}
