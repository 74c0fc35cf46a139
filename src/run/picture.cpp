#include "run/picture.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

namespace pointside {

namespace {

using i64 = std::int64_t;
using i128 = __int128;

// Picture coordinates are integers in millionths of a pixel, x to the right
// and y down as SVG has them.  The plot is a square above a panel of text.
constexpr i64 kPixel = 1'000'000;
constexpr i64 kPlotSize = 480 * kPixel;
// The points of a case at one scale stay this far inside the plot's edges,
// which leaves room for their labels.
constexpr i64 kMargin = 60 * kPixel;
constexpr i64 kSpan = kPlotSize - 2 * kMargin;
// A, B and the points placed by the scale sit on hundredths of a pixel, so
// that every multiple of a ten-thousandth of B − A added to A is a whole
// number of millionths: a point exactly on the line is drawn exactly on it.
constexpr i64 kGrid = 10'000;
constexpr i64 kLineSteps = 10'000;
// Nearer than this, A and B are one dot, and where the others put the line
// through them is no longer where the numbers put it.
constexpr i64 kShortestLine = 8 * kPixel;
// A point nearer the line than this cannot be seen on its side.
constexpr i64 kOffLine = 8 * kPixel;
constexpr int kPanelLine = 16;  // pixels from one line of the panel to the next

constexpr const char* kRightTint = "#d6e6fa";
constexpr const char* kLeftTint = "#fbe3cc";
constexpr const char* kNoSideTint = "#eeeeee";
constexpr const char* kRightInk = "#1565c0";
constexpr const char* kLeftInk = "#c04a00";
constexpr const char* kLineInk = "#333333";
constexpr const char* kDotInk = "#111111";
constexpr const char* kArrow = "\xE2\x86\x92";  // "→"

struct Spot {
  i64 x = 0, y = 0;
};

// Floor of n / d for d > 0, and n / d rounded to nearest, halves up.
i128 FloorDiv(i128 n, i128 d) {
  i128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}
i64 RoundDiv(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return static_cast<i64>(FloorDiv(2 * n + d, 2 * d));
}

i64 SquareRoot(i128 value) {
  auto v = static_cast<std::uint64_t>(value);
  if (v < 2) return static_cast<i64>(v);
  std::uint64_t x = v, y = x / 2 + 1;
  while (y < x) {
    x = y;
    y = (x + v / x) / 2;
  }
  return static_cast<i64>(x);
}

// Writes into the caller's room and counts everything, written or not.
class Writer {
 public:
  Writer(char* out, std::size_t room) : out_(out), room_(room) {}
  std::size_t length() const { return length_; }

  Writer& operator<<(std::string_view text) {
    for (char c : text) Put(c);
    return *this;
  }
  Writer& operator<<(char c) {
    Put(c);
    return *this;
  }
  Writer& operator<<(int value) { return Integer(value); }

  // A coordinate in millionths of a pixel, as a decimal number with at most
  // six decimals and no trailing zeros.
  Writer& Coordinate(i64 micro) {
    if (micro < 0) Put('-');
    const std::uint64_t magnitude = micro < 0 ? 0 - static_cast<std::uint64_t>(micro) : micro;
    Integer(static_cast<i64>(magnitude / kPixel));
    std::uint64_t fraction = magnitude % kPixel;
    if (fraction != 0) {
      Put('.');
      for (std::uint64_t place = kPixel / 10; fraction != 0; place /= 10) {
        Put(static_cast<char>('0' + fraction / place));
        fraction %= place;
      }
    }
    return *this;
  }

  Writer& Integer(i64 value) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(error);
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

  // Bytes from outside as character data: markup characters escaped, and
  // every byte that is not part of a well-formed UTF-8 character allowed in
  // XML (control characters included) replaced by U+FFFD.
  Writer& Text(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    while (p < end) {
      const std::size_t length = CharacterLength(p, static_cast<std::size_t>(end - p));
      if (length == 0) {
        *this << "\xEF\xBF\xBD";
        ++p;
        continue;
      }
      switch (*p) {
        case '&': *this << "&amp;"; break;
        case '<': *this << "&lt;"; break;
        case '>': *this << "&gt;"; break;
        case '"': *this << "&quot;"; break;
        case '\'': *this << "&apos;"; break;
        default:
          for (std::size_t i = 0; i < length; ++i) Put(static_cast<char>(p[i]));
      }
      p += length;
    }
    return *this;
  }

 private:
  // The length of the character at `p` when it is well-formed UTF-8 and a
  // character that XML allows and that shows as text; otherwise 0.
  static std::size_t CharacterLength(const unsigned char* p, std::size_t left) {
    const unsigned char lead = *p;
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    std::size_t length;
    std::uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return 0;
    }
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return 0;
      code = code << 6 | (p[i] & 0x3Fu);
    }
    const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF) return 0;           // overlong, or past Unicode
    if (code >= 0xD800 && code <= 0xDFFF) return 0;                  // surrogates
    if (code <= 0x9F || code == 0xFFFE || code == 0xFFFF) return 0;  // C1 controls, non-characters
    return length;
  }

  void Put(char c) {
    if (length_ < room_) out_[length_] = c;
    ++length_;
  }

  char* out_;
  std::size_t room_;
  std::size_t length_ = 0;
};

// A double as m × 2^e with an integer m, read from its bits.
struct Binary {
  bool negative;
  std::uint64_t m;
  int e;
};

Binary Decompose(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int field = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) return {bits >> 63 != 0, fraction, -1074};
  return {bits >> 63 != 0, fraction | std::uint64_t{1} << 52, field - 1075};
}

bool IsFinite(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 52 & 0x7FF) != 0x7FF;
}

// The exponent just above the value's top bit; INT_MIN for zero.
int Top(const Binary& b) { return b.m == 0 ? INT_MIN : b.e + static_cast<int>(std::bit_width(b.m)); }

// The value in units of 2^unit, rounded to nearest (halves away from zero);
// at most 2^60 in magnitude when the unit is 60 below the largest Top.
i64 InUnits(const Binary& b, int unit) {
  const int shift = b.e - unit;
  std::uint64_t magnitude;
  if (b.m == 0 || shift < -53) magnitude = 0;
  else if (shift >= 0) magnitude = b.m << shift;
  else magnitude = (b.m + (std::uint64_t{1} << (-shift - 1))) >> -shift;
  return b.negative ? -static_cast<i64>(magnitude) : static_cast<i64>(magnitude);
}

i64 ToGrid(i64 micro) { return RoundDiv(micro, kGrid) * kGrid; }

// The points at one scale for both axes, centred in the plot.  The numbers
// are first put in integer units fine enough for every difference that can
// show (a number 2^60 times smaller than the largest one is no distance at
// this size), so that nothing is computed in floating point.
void MapToScale(const double (*points)[2], int count, Spot* spots) {
  int top = INT_MIN;
  for (int i = 0; i < count; ++i)
    for (int axis = 0; axis < 2; ++axis) {
      const int t = Top(Decompose(points[i][axis]));
      if (t > top) top = t;
    }
  const int unit = top == INT_MIN ? 0 : top - 60;
  i64 low[2] = {}, high[2] = {};
  i64 units[4][2] = {};
  for (int i = 0; i < count; ++i)
    for (int axis = 0; axis < 2; ++axis) {
      units[i][axis] = InUnits(Decompose(points[i][axis]), unit);
      if (i == 0 || units[i][axis] < low[axis]) low[axis] = units[i][axis];
      if (i == 0 || units[i][axis] > high[axis]) high[axis] = units[i][axis];
    }
  const i64 range = high[0] - low[0] > high[1] - low[1] ? high[0] - low[0] : high[1] - low[1];
  for (int i = 0; i < count; ++i) {
    i64 at[2];
    for (int axis = 0; axis < 2; ++axis) {
      if (range == 0) {
        at[axis] = kSpan / 2;
        continue;
      }
      const i64 used = RoundDiv(static_cast<i128>(high[axis] - low[axis]) * kSpan, range);
      at[axis] = (kSpan - used) / 2 + RoundDiv(static_cast<i128>(units[i][axis] - low[axis]) * kSpan, range);
    }
    spots[i] = {ToGrid(kMargin + at[0]), ToGrid(kPlotSize - kMargin - at[1])};
  }
}

// The side a text of the run tells: a minus sign is left, all zeros on the
// line, anything else right.  kUnknown for no text.
ExactSign TextSign(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return ExactSign::kUnknown;
  if (text[i] == '-') return ExactSign::kNegative;
  for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i)
    if (text[i] >= '1' && text[i] <= '9') return ExactSign::kPositive;
  return ExactSign::kZero;
}

// The cross product of P − A with B − A in picture coordinates.  The picture's
// y runs down, so its sign is the opposite of the side value's: negative is
// right of A→B.
i128 PictureCross(Spot a, Spot b, Spot p) {
  return static_cast<i128>(p.x - a.x) * (b.y - a.y) - static_cast<i128>(p.y - a.y) * (b.x - a.x);
}

// Moves a point placed by the scale to its exact side of the drawn line: on
// the line itself for a zero, and at least kOffLine off it otherwise.
// Returns whether a point with a side had to be moved.
bool PlaceOnSide(Spot a, Spot b, ExactSign sign, Spot& p) {
  if (sign == ExactSign::kUnknown) return false;
  const i64 dx = b.x - a.x, dy = b.y - a.y;
  const i128 length2 = static_cast<i128>(dx) * dx + static_cast<i128>(dy) * dy;
  const i128 along = static_cast<i128>(p.x - a.x) * dx + static_cast<i128>(p.y - a.y) * dy;
  if (sign == ExactSign::kZero) {
    // The nearest point of the line at a ten-thousandth of B − A.
    const i64 steps = RoundDiv(along * kLineSteps, length2);
    p = {a.x + steps * (dx / kGrid), a.y + steps * (dy / kGrid)};
    return false;
  }
  const i128 cross = PictureCross(a, b, p);
  const bool right = sign == ExactSign::kPositive;
  if ((right ? cross < 0 : cross > 0) && cross * cross >= static_cast<i128>(kOffLine) * kOffLine * length2)
    return false;
  const Spot foot{a.x + RoundDiv(along * dx, length2), a.y + RoundDiv(along * dy, length2)};
  // (−dy, dx) points to the right of A→B in picture coordinates.
  const i64 length = SquareRoot(length2);
  const i64 nx = right ? -dy : dy, ny = right ? dx : -dx;
  p = {foot.x + RoundDiv(static_cast<i128>(kOffLine) * nx, length),
       foot.y + RoundDiv(static_cast<i128>(kOffLine) * ny, length)};
  return true;
}

enum class Layout {
  kNoLine,     // A or B was not read: the points read, at one scale
  kSamePoint,  // A = B: no line to take a side of
  kScale,      // every point at one scale
  kSchematic,  // no scale fits: the points only on their sides
};

struct Plan {
  Layout layout = Layout::kNoLine;
  bool shown[4] = {};  // P1, P2, A, B
  Spot spot[4];
  bool moved[2] = {};  // P1, P2 moved off the line to show their sides
};

constexpr int kA = 2, kB = 3;

// Where the points go when no scale fits: A→B up to the right, and each
// point on its side at a fixed distance.  Points with no known side go on
// the line.
void PlanSchematic(const CaseSketch& sketch, Plan& plan) {
  plan.layout = Layout::kSchematic;
  plan.spot[kA] = {120 * kPixel, 330 * kPixel};
  plan.spot[kB] = {360 * kPixel, 150 * kPixel};
  // B − A is (240, −180): its length is 300, and (0.6, 0.8) the unit step to
  // its right.
  const i64 along[2] = {72 * kPixel, 156 * kPixel};  // 0.3 and 0.65 of B − A in x
  for (int i = 0; i < 2; ++i) {
    ExactSign sign = sketch.exact_sign[i];
    if (sign == ExactSign::kUnknown) sign = TextSign(sketch.side[i]);
    const i64 away = sign == ExactSign::kPositive ? 80 : sign == ExactSign::kNegative ? -80 : 0;
    plan.spot[i] = {120 * kPixel + along[i] + away * 6 * kPixel / 10,
                    330 * kPixel - along[i] * 3 / 4 + away * 8 * kPixel / 10};
  }
}

Plan MakePlan(const CaseSketch& sketch) {
  Plan plan;
  const int read = sketch.numbers_read < 0 ? 0 : sketch.numbers_read > 8 ? 8 : sketch.numbers_read;
  // The points in the run's order, which is that of the plan: P1, P2, A, B.
  double points[4][2];
  int at[4];
  int count = 0;
  bool all_finite = true;
  for (int i = 0; i < 4; ++i) {
    if (read < 2 * i + 2) continue;
    const auto first = 2 * static_cast<std::size_t>(i);
    const double x = sketch.numbers[first], y = sketch.numbers[first + 1];
    if (!IsFinite(x) || !IsFinite(y)) {
      all_finite = false;
      continue;
    }
    points[count][0] = x;
    points[count][1] = y;
    at[count++] = i;
  }
  if (read < 8) {
    Spot spots[4];
    MapToScale(points, count, spots);
    for (int k = 0; k < count; ++k) {
      plan.shown[at[k]] = true;
      plan.spot[at[k]] = spots[k];
    }
    return plan;
  }
  for (bool& shown : plan.shown) shown = true;
  const bool known_side = sketch.exact_sign[0] == ExactSign::kPositive ||
                          sketch.exact_sign[0] == ExactSign::kNegative ||
                          sketch.exact_sign[1] == ExactSign::kPositive || sketch.exact_sign[1] == ExactSign::kNegative;
  if (!all_finite) {
    PlanSchematic(sketch, plan);
    return plan;
  }
  MapToScale(points, 4, plan.spot);
  const bool same_point = sketch.numbers[4] == sketch.numbers[6] && sketch.numbers[5] == sketch.numbers[7];
  if (same_point && !known_side) {
    plan.layout = Layout::kSamePoint;
    return plan;
  }
  const i64 dx = plan.spot[kB].x - plan.spot[kA].x, dy = plan.spot[kB].y - plan.spot[kA].y;
  if (same_point ||
      static_cast<i128>(dx) * dx + static_cast<i128>(dy) * dy < static_cast<i128>(kShortestLine) * kShortestLine) {
    PlanSchematic(sketch, plan);
    return plan;
  }
  plan.layout = Layout::kScale;
  for (int i = 0; i < 2; ++i)
    plan.moved[i] = PlaceOnSide(plan.spot[kA], plan.spot[kB], sketch.exact_sign[i], plan.spot[i]);
  return plan;
}

const char* const kNames[4] = {"P1", "P2", "A", "B"};

void Point(Writer& w, Spot at, const char* attributes) {
  w << " cx=\"";
  w.Coordinate(at.x) << "\" cy=\"";
  w.Coordinate(at.y) << "\" " << attributes << "/>\n";
}

void Line(Writer& w, Spot from, Spot to, const char* attributes) {
  w << "<line x1=\"";
  w.Coordinate(from.x) << "\" y1=\"";
  w.Coordinate(from.y) << "\" x2=\"";
  w.Coordinate(to.x) << "\" y2=\"";
  w.Coordinate(to.y) << "\" " << attributes << "/>\n";
}

void Polygon(Writer& w, const Spot* corners, int count, const char* fill) {
  w << "<polygon points=\"";
  for (int i = 0; i < count; ++i) {
    if (i > 0) w << ' ';
    w.Coordinate(corners[i].x) << ',';
    w.Coordinate(corners[i].y);
  }
  w << "\" fill=\"" << fill << "\"/>\n";
}

// A text at a spot; `anchor_end` puts its end there instead of its start.
void Label(Writer& w, Spot at, bool anchor_end, const char* fill) {
  w << "<text x=\"";
  w.Coordinate(at.x) << "\" y=\"";
  w.Coordinate(at.y) << "\" fill=\"" << fill << "\"" << (anchor_end ? " text-anchor=\"end\"" : "") << '>';
}

void HalfPlanes(Writer& w, Spot a, Spot b) {
  const i64 dx = b.x - a.x, dy = b.y - a.y;
  // Far enough along and across the line to cover the plot from anywhere in it.
  const i64 longest = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
  const i64 k = 1 + 2 * kPlotSize / longest;
  const Spot first{a.x - k * dx, a.y - k * dy}, last{b.x + k * dx, b.y + k * dy};
  const Spot right[4] = {first, last, {last.x - k * dy, last.y + k * dx}, {first.x - k * dy, first.y + k * dx}};
  const Spot left[4] = {first, last, {last.x + k * dy, last.y - k * dx}, {first.x + k * dy, first.y - k * dx}};
  w << "<g id=\"right\">\n";
  Polygon(w, right, 4, kRightTint);
  w << "</g>\n<g id=\"left\">\n";
  Polygon(w, left, 4, kLeftTint);
  w << "</g>\n";
  Line(w, first, last, "id=\"line\" stroke=\"#333333\" stroke-width=\"1.5\"");
  Line(w, a, b, "stroke=\"#333333\" stroke-width=\"2.5\" marker-end=\"url(#head)\"");
}

const char* SignInk(ExactSign sign) {
  return sign == ExactSign::kPositive ? kRightInk : sign == ExactSign::kNegative ? kLeftInk : kLineInk;
}

// Where a probe's label and the note below it go: away from the line on the
// point's own side, running away from it too, so that neither crosses into
// the other half-plane, and inside the picture.
struct LabelPlace {
  Spot first, second;
  bool anchor_end;  // the text runs to the left of its spot
};

LabelPlace PlaceLabel(Spot at, const Plan& plan, std::size_t characters) {
  // (nx, ny) points away from the line: up where the point is on it, or
  // where there is no line.
  i64 nx = 0, ny = -1;
  if (plan.layout == Layout::kScale || plan.layout == Layout::kSchematic) {
    const Spot a = plan.spot[kA], b = plan.spot[kB];
    const i64 dx = b.x - a.x, dy = b.y - a.y;
    const i128 cross = PictureCross(a, b, at);
    // (−dy, dx) points to the right of A→B.
    const bool right = cross < 0 || (cross == 0 && (dx < 0 || (dx == 0 && dy > 0)));
    nx = right ? -dy : dy;
    ny = right ? dx : -dx;
  }
  // About 7.5 pixels a character.
  const i64 width = static_cast<i64>(characters) * 15 * kPixel / 2;
  bool end = nx != 0 ? nx < 0 : at.x > kPlotSize / 2;
  const bool fits = end ? at.x - 10 * kPixel - width >= 0 : at.x + 10 * kPixel + width <= kPlotSize;
  i64 x = at.x + (end ? -10 : 10) * kPixel;
  if ((nx < 0 ? -nx : nx) > (ny < 0 ? -ny : ny)) {
    // Beside a steep line; where the edge is too near, on the line's side.
    if (!fits) {
      end = !end;
      x = at.x + (end ? -10 : 10) * kPixel;
    }
    return {{x, at.y + 4 * kPixel}, {x, at.y + 20 * kPixel}, end};
  }
  // Above or below the point, moved in from an edge that is too near.
  if (!fits) x = end ? width : kPlotSize - width;
  // Above or below the point, and clear of the line all along the text
  // (of about 12 pixels above its baseline and 4 below).
  i64 base = ny < 0 ? at.y - 9 * kPixel : at.y + 19 * kPixel;
  if (plan.layout == Layout::kScale || plan.layout == Layout::kSchematic) {
    const Spot a = plan.spot[kA], b = plan.spot[kB];
    for (const i64 tip : {end ? x - width : x, end ? x : x + width}) {
      const i64 line_y = a.y + RoundDiv(static_cast<i128>(tip - a.x) * (b.y - a.y), b.x - a.x);
      if (ny < 0 && line_y - 5 * kPixel < base) base = line_y - 5 * kPixel;
      if (ny > 0 && line_y + 17 * kPixel > base) base = line_y + 17 * kPixel;
    }
  }
  const i64 highest = 30 * kPixel, lowest = kPlotSize - 22 * kPixel;
  base = base < highest ? highest : base > lowest ? lowest : base;
  return {{x, base}, {x, base + (ny < 0 ? -16 : 16) * kPixel}, end};
}

// The points with their labels: the run's text, the exact one beside it
// where they differ, and a ring in the colour of the exact side where the run
// put the point on another one.
void Points(Writer& w, const CaseSketch& sketch, const Plan& plan) {
  for (int i = 3; i >= 0; --i) {
    if (!plan.shown[i]) continue;
    const Spot at = plan.spot[i];
    w << "<circle id=\"" << kNames[i] << '"';
    if (i >= 2) {
      Point(w, at, "r=\"5\" fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"2\"");
      // A = B: one label for the one spot.
      const bool same = plan.layout == Layout::kSamePoint;
      if (same && i == kB) continue;
      Label(w, {at.x + 8 * kPixel, at.y - 8 * kPixel}, false, kDotInk);
      w << (same ? "A = B" : kNames[i]) << "</text>\n";
      continue;
    }
    Point(w, at, "r=\"5\" fill=\"#111111\" stroke=\"#ffffff\" stroke-width=\"1.5\"");
    const std::string_view side = sketch.side[i], exact = sketch.exact[i];
    const bool show_exact = !exact.empty() && exact != side;
    const ExactSign sign = sketch.exact_sign[i];
    const bool ringed = sketch.verdict == Verdict::kSide && sign != ExactSign::kUnknown && TextSign(side) != sign;
    const std::size_t characters = 3 + side.size() + (show_exact ? 9 + exact.size() : 0);
    const LabelPlace place = PlaceLabel(at, plan, ringed && characters < 25 ? 25 : characters);
    Label(w, place.first, place.anchor_end, kDotInk);
    w << kNames[i];
    if (!side.empty()) w.Text(" ").Text(side);
    if (show_exact) {
      if (side.empty()) w.Text(" exact ").Text(exact);
      else w.Text(" (exact ").Text(exact).Text(")");
    }
    w << "</text>\n";
    if (!ringed) continue;
    w << "<circle class=\"ring\" stroke=\"" << SignInk(sign) << '"';
    Point(w, at, "r=\"11\" fill=\"none\" stroke-width=\"3\"");
    Label(w, place.second, place.anchor_end, SignInk(sign));
    w << (sign == ExactSign::kZero       ? "exactly on the line"
          : sign == ExactSign::kPositive ? "exactly right of the line"
                                         : "exactly left of the line")
      << "</text>\n";
  }
}

// The text below the plot; returns how many lines it has.  With a writer
// that keeps nothing it only counts them.
int Panel(Writer& w, const CaseSketch& sketch, const Plan& plan) {
  int lines = 0;
  auto line = [&]() -> Writer& {
    ++lines;
    w << "<text x=\"8\" y=\"" << static_cast<int>(480 + 4 + lines * kPanelLine) << "\">";
    return w;
  };
  if (plan.layout == Layout::kScale || plan.layout == Layout::kSchematic) {
    // The legend: which tint is which side.
    ++lines;
    const int y = 480 + 4 + lines * kPanelLine;
    w << "<g id=\"legend\"><rect x=\"8\" y=\"" << y - 10 << "\" width=\"11\" height=\"11\" fill=\"" << kRightTint
      << "\" stroke=\"" << kRightInk << "\"/><text x=\"24\" y=\"" << y << "\">right of A" << kArrow
      << "B: positive</text><rect x=\"200\" y=\"" << y - 10 << "\" width=\"11\" height=\"11\" fill=\"" << kLeftTint
      << "\" stroke=\"" << kLeftInk << "\"/><text x=\"216\" y=\"" << y << "\">left of A" << kArrow
      << "B: negative</text></g>\n";
  }
  switch (sketch.verdict) {
    case Verdict::kSame: line() << "The exact side values give the same texts."; break;
    case Verdict::kDigits: line() << "The exact values differ in their digits; every point is on its side."; break;
    case Verdict::kSide: line() << "The exact values put a point on another side (ringed)."; break;
    case Verdict::kFailed: line() << "The run failed; its report:"; break;
    case Verdict::kBeyond:
      line() << "A number's exponent lies beyond \xC2\xB1"
                "20000: no exact values.";
      break;
  }
  w << "</text>\n";
  if (sketch.verdict == Verdict::kFailed)
    for (std::string_view report : sketch.report) {
      line().Text(report) << "</text>\n";
    }
  switch (plan.layout) {
    case Layout::kNoLine:
      line() << static_cast<int>(sketch.numbers_read < 0 ? 0 : sketch.numbers_read)
             << " of the 8 numbers were read: there is no line.</text>\n";
      break;
    case Layout::kSamePoint:
      line() << "A and B are the same point: there is no line to take a side of.</text>\n";
      break;
    case Layout::kSchematic:
      line() << "Not to scale: these numbers cannot share one scale,</text>\n";
      line() << "so each point is only drawn on its side of the line.</text>\n";
      break;
    case Layout::kScale: break;
  }
  if (plan.moved[0] || plan.moved[1]) {
    line() << (plan.moved[0] && plan.moved[1] ? "P1 and P2 lie"
               : plan.moved[0]                ? "P1 lies"
                                              : "P2 lies")
           << " too near the line to show at this scale:</text>\n";
    line() << "drawn just off it, on the exact side.</text>\n";
  }
  // The numbers as written, two points a line (the run reads P1 and P2
  // first).
  const int read = sketch.numbers_read;
  for (int pair : {2, 0}) {
    Writer& text = line();
    for (int i = pair; i < pair + 2; ++i) {
      if (i != pair) text << ";  ";
      text << kNames[i] << " (";
      for (int axis = 0; axis < 2; ++axis) {
        if (axis == 1) text << ", ";
        const int index = 2 * i + axis;
        if (index < read) text.Text(sketch.number_text[index]);
        else text << "not read";
      }
      text << ')';
    }
    text << "</text>\n";
  }
  return lines;
}

}  // namespace

std::size_t DrawCase(const CaseSketch& sketch, char* out, std::size_t room) {
  const Plan plan = MakePlan(sketch);
  Writer counter(nullptr, 0);
  const int panel = 8 + Panel(counter, sketch, plan) * kPanelLine + 6;
  Writer w(out, room);
  w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"480\" height=\""
    << 480 + panel << "\" viewBox=\"0 0 480 " << 480 + panel
    << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
       "<title>pointside: the sides of P1 and P2 against A"
    << kArrow
    << "B</title>\n"
       "<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"16\" refY=\"5\" markerWidth=\"10\" "
       "markerHeight=\"10\" markerUnits=\"userSpaceOnUse\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
       "fill=\"#333333\"/></marker></defs>\n"
       "<rect width=\"480\" height=\"480\" fill=\""
    << kNoSideTint << "\"/>\n";
  const bool has_line = plan.layout == Layout::kScale || plan.layout == Layout::kSchematic;
  if (has_line) HalfPlanes(w, plan.spot[kA], plan.spot[kB]);
  if (plan.layout == Layout::kSamePoint)
    Line(w, plan.spot[kA], plan.spot[kA], "id=\"line\" stroke=\"#333333\" stroke-width=\"1.5\"");
  Points(w, sketch, plan);
  w << "<rect y=\"480\" width=\"480\" height=\"" << panel << "\" fill=\"#ffffff\" stroke=\"#999999\"/>\n"
    << "<g font-size=\"12\">\n";
  Panel(w, sketch, plan);
  w << "</g>\n</svg>\n";
  return w.length();
}

}  // namespace pointside
