// Cases for the picture of a case, shared by its test and by the program that
// writes them out for the browser's check.
#pragma once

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

}  // namespace pointside::testing
