// Cases for the picture of a case, shared by its test and by the program that
// writes them out for the browser's check.
#pragma once

#include <string>
#include <vector>

#include "run/picture.h"

namespace pointside::testing {

struct PictureCase {
  const char* name;
  CaseSketch sketch;
  // The side each probe point must be drawn on: its exact side, or where
  // that is unknown, the side the run's text tells; kUnknown: not drawn.
  ExactSign drawn[2];
  // Whether the half-planes are drawn (A and B read and apart).
  bool sides;
  // A text the picture must show, or null.
  const char* note;
};

const std::vector<PictureCase>& PictureCases();

// The whole picture as a string.  The program draws into a buffer of its
// own, and carries no string library.
inline std::string DrawCase(const CaseSketch& sketch) {
  std::string picture(pointside::DrawCase(sketch, nullptr, 0), '\0');
  pointside::DrawCase(sketch, picture.data(), picture.size());
  return picture;
}

}  // namespace pointside::testing
