// The picture of a case: a well-formed, self-contained SVG document whose
// dots lie on their exact sides of the drawn line, inside the plot, with the
// texts of the run and of the exact answer, whatever bytes a report holds,
// and the same bytes whatever the floating-point environment.

#include "run/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/picture_cases.h"

namespace pointside::testing {
namespace {

// A small XML reader, strict where the document could go wrong: tags that
// nest, quoted attributes given once, the five named entities and character
// references only, and well-formed UTF-8 holding no control character but
// tab and line ends, nor a non-character.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // its own character data, decoded

  std::string Get(const std::string& key) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
  }
};

class XmlReader {
 public:
  explicit XmlReader(const std::string& document) : doc_(document) {}

  // The elements in document order, or nothing with the reason in error().
  std::optional<std::vector<Element>> Read() {
    if (doc_.compare(0, 5, "<?xml") == 0) {
      const std::size_t end = doc_.find("?>");
      if (end == std::string::npos) return Fail("unclosed declaration");
      pos_ = end + 2;
    }
    SkipSpace();
    if (!Peek('<')) return Fail("no root element");
    std::vector<std::size_t> open;
    bool root_seen = false;
    while (pos_ < doc_.size()) {
      if (!Peek('<')) {
        std::string text;
        if (!Decode('<', text)) return std::nullopt;
        if (open.empty()) {
          if (text.find_first_not_of(" \t\r\n") != std::string::npos) return Fail("text outside the root");
        } else {
          elements_[open.back()].text += text;
        }
        continue;
      }
      ++pos_;
      if (Peek('/')) {
        ++pos_;
        const std::string name = Name();
        if (open.empty() || elements_[open.back()].name != name || !Peek('>')) return Fail("mismatched end tag");
        ++pos_;
        open.pop_back();
        continue;
      }
      if (root_seen && open.empty()) return Fail("a second root element");
      root_seen = true;
      Element element;
      element.name = Name();
      if (element.name.empty()) return Fail("a tag without a name");
      for (;;) {
        const bool spaced = SkipSpace();
        if (Peek('/') || Peek('>')) break;
        if (!spaced) return Fail("attributes not apart");
        const std::string key = Name();
        if (key.empty() || !Peek('=')) return Fail("an attribute without a value");
        ++pos_;
        if (!Peek('"')) return Fail("an unquoted attribute");
        ++pos_;
        std::string value;
        if (!Decode('"', value) || !Peek('"')) return Fail("an attribute value unclosed");
        ++pos_;
        if (!element.attributes.emplace(key, value).second) return Fail("attribute given twice: " + key);
      }
      const bool empty = Peek('/');
      if (empty) ++pos_;
      if (!Peek('>')) return Fail("a tag unclosed");
      ++pos_;
      elements_.push_back(element);
      if (!empty) open.push_back(elements_.size() - 1);
    }
    if (!open.empty() || !root_seen) return Fail("the root is not closed");
    return elements_;
  }

  const std::string& error() const { return error_; }

 private:
  std::nullopt_t Fail(const std::string& why) {
    error_ = why + " at byte " + std::to_string(pos_);
    return std::nullopt;
  }
  bool Bad(const std::string& why) {
    Fail(why);
    return false;
  }
  bool Peek(char c) const { return pos_ < doc_.size() && doc_[pos_] == c; }
  bool SkipSpace() {
    const std::size_t start = pos_;
    while (pos_ < doc_.size() && (doc_[pos_] == ' ' || doc_[pos_] == '\n' || doc_[pos_] == '\t' || doc_[pos_] == '\r'))
      ++pos_;
    return pos_ > start;
  }
  std::string Name() {
    const std::size_t start = pos_;
    while (pos_ < doc_.size() && (std::isalnum(static_cast<unsigned char>(doc_[pos_])) != 0 || doc_[pos_] == '-' ||
                                  doc_[pos_] == '_' || doc_[pos_] == ':' || doc_[pos_] == '.'))
      ++pos_;
    return doc_.substr(start, pos_ - start);
  }

  // Character data up to `stop`, decoded into `out`.
  bool Decode(char stop, std::string& out) {
    while (pos_ < doc_.size() && doc_[pos_] != stop) {
      const auto c = static_cast<unsigned char>(doc_[pos_]);
      if (c == '<') return Bad(("'<' in character data"));
      if (c == '&') {
        const std::size_t end = doc_.find(';', pos_);
        if (end == std::string::npos) return Bad(("an unterminated reference"));
        const std::string name = doc_.substr(pos_ + 1, end - pos_ - 1);
        static const std::map<std::string, std::string> kNamed = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
        auto it = kNamed.find(name);
        if (it == kNamed.end()) return Bad(("an unknown reference &" + name + ";"));
        out += it->second;
        pos_ = end + 1;
        continue;
      }
      std::uint32_t code = c;
      std::size_t length = 1;
      if (c >= 0x80) {
        length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || c > 0xF4 || pos_ + length > doc_.size()) return Bad(("bad UTF-8"));
        code = c & (0x7Fu >> length);
        for (std::size_t i = 1; i < length; ++i) {
          const auto next = static_cast<unsigned char>(doc_[pos_ + i]);
          if ((next & 0xC0) != 0x80) return Bad(("bad UTF-8"));
          code = code << 6 | (next & 0x3Fu);
        }
        const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Bad(("bad UTF-8"));
      }
      if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF)
        return Bad(("a character XML does not allow"));
      out.append(doc_, pos_, length);
      pos_ += length;
    }
    return true;
  }

  const std::string& doc_;
  std::size_t pos_ = 0;
  std::vector<Element> elements_;
  std::string error_;
};

std::vector<Element> Parse(const std::string& document) {
  XmlReader reader(document);
  std::optional<std::vector<Element>> elements = reader.Read();
  if (!elements) ADD_FAILURE() << "not well-formed: " << reader.error() << "\n" << document;
  return elements.value_or(std::vector<Element>{});
}

// A decimal coordinate in millionths of a pixel, read independently of the
// writer; nothing for anything else (more than six decimals included).
std::optional<std::int64_t> Micro(const std::string& text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::int64_t whole = 0, fraction = 0;
  int decimals = 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits = true;
    if (point) {
      if (++decimals > 6) return std::nullopt;
      fraction = fraction * 10 + (text[i] - '0');
    } else {
      whole = whole * 10 + (text[i] - '0');
    }
  }
  if (!digits) return std::nullopt;
  while (decimals++ < 6) fraction *= 10;
  const std::int64_t value = whole * 1'000'000 + fraction;
  return negative ? -value : value;
}

struct Spot {
  std::int64_t x, y;
};

Spot At(const Element& e, const char* x, const char* y) {
  const auto px = Micro(e.Get(x)), py = Micro(e.Get(y));
  EXPECT_TRUE(px && py) << e.name << " at " << e.Get(x) << ", " << e.Get(y);
  return {px.value_or(0), py.value_or(0)};
}

const Element* ById(const std::vector<Element>& elements, const std::string& id) {
  for (const Element& e : elements)
    if (e.Get("id") == id) return &e;
  return nullptr;
}

std::string AllText(const std::vector<Element>& elements) {
  std::string text;
  for (const Element& e : elements) text += e.text + "\n";
  return text;
}

// The side of p against from→to as the side value tells it (positive right),
// with the picture's y running down.
ExactSign SideOf(Spot from, Spot to, Spot p) {
  const __int128 cross =
      static_cast<__int128>(p.x - from.x) * (to.y - from.y) - static_cast<__int128>(p.y - from.y) * (to.x - from.x);
  return cross < 0 ? ExactSign::kPositive : cross > 0 ? ExactSign::kNegative : ExactSign::kZero;
}

double PixelsOff(Spot from, Spot to, Spot p) {
  const double cross = static_cast<double>(p.x - from.x) * static_cast<double>(to.y - from.y) -
                       static_cast<double>(p.y - from.y) * static_cast<double>(to.x - from.x);
  const double dx = static_cast<double>(to.x - from.x), dy = static_cast<double>(to.y - from.y);
  return std::abs(cross) / std::sqrt(dx * dx + dy * dy) / 1e6;
}

TEST(Picture, EveryCaseIsAWellFormedSelfContainedSvgDocument) {
  for (const PictureCase& c : PictureCases()) {
    SCOPED_TRACE(c.name);
    const std::string document = DrawCase(c.sketch);
    const std::vector<Element> elements = Parse(document);
    ASSERT_FALSE(elements.empty());
    const Element& svg = elements.front();
    EXPECT_EQ(svg.name, "svg");
    EXPECT_EQ(svg.Get("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(svg.Get("version"), "1.1");
    EXPECT_EQ(svg.Get("width"), "480");
    EXPECT_EQ(svg.Get("viewBox"), "0 0 480 " + svg.Get("height"));
    const int height = std::stoi(svg.Get("height"));
    EXPECT_GE(height, 480);
    EXPECT_LE(height, 640);
    for (const Element& e : elements) {
      for (const char* active : {"script", "foreignObject", "image", "use", "a", "style", "iframe"})
        EXPECT_NE(e.name, active);
      for (const auto& [key, value] : e.attributes) {
        EXPECT_EQ(key.find("href"), std::string::npos) << key;
        EXPECT_NE(key.rfind("on", 0), 0u) << key;
        // The only reference is to the arrowhead, inside the document.
        if (value.find("url(") != std::string::npos) {
          EXPECT_EQ(value, "url(#head)");
        }
      }
    }
  }
}

TEST(Picture, DotsLieOnTheirSidesOfTheDrawnLineInsideThePlot) {
  constexpr std::int64_t kPlot = 480'000'000, kEdge = 20'000'000;
  for (const PictureCase& c : PictureCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Element> elements = Parse(DrawCase(c.sketch));
    const char* const names[4] = {"P1", "P2", "A", "B"};
    std::optional<Spot> dot[4];
    for (int i = 0; i < 4; ++i) {
      const Element* e = ById(elements, names[i]);
      if (c.sketch.numbers_read < 2 * i + 2) {
        EXPECT_EQ(e, nullptr) << names[i] << " was not read";
        continue;
      }
      ASSERT_NE(e, nullptr) << names[i];
      EXPECT_EQ(e->name, "circle");
      dot[i] = At(*e, "cx", "cy");
      EXPECT_TRUE(dot[i]->x >= kEdge && dot[i]->x <= kPlot - kEdge && dot[i]->y >= kEdge && dot[i]->y <= kPlot - kEdge)
          << names[i] << " outside the plot";
    }
    const Element* line = ById(elements, "line");
    EXPECT_EQ(line != nullptr, c.sketch.numbers_read == 8);
    if (line == nullptr) continue;
    const Spot from = At(*line, "x1", "y1"), to = At(*line, "x2", "y2");
    if (!c.sides) {
      // A = B: no line to be on either side of, and one label.
      EXPECT_TRUE(from.x == to.x && from.y == to.y);
      int labels = 0;
      for (const Element& e : elements)
        labels += e.name == "text" && (e.text == "A" || e.text == "B" || e.text == "A = B");
      EXPECT_EQ(labels, 1);
      continue;
    }
    // The line runs from A to B and through both.
    EXPECT_EQ(SideOf(from, to, *dot[2]), ExactSign::kZero);
    EXPECT_EQ(SideOf(from, to, *dot[3]), ExactSign::kZero);
    EXPECT_GT((to.x - from.x) * (dot[3]->x - dot[2]->x) + (to.y - from.y) * (dot[3]->y - dot[2]->y), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(SideOf(from, to, *dot[i]), c.drawn[i]) << names[i];
      // Far enough off the line that the side shows.
      if (c.drawn[i] != ExactSign::kZero) {
        EXPECT_GE(PixelsOff(from, to, *dot[i]), 6.0) << names[i];
      }
    }
  }
}

TEST(Picture, ShowsTheTextsAndTheNotesOfItsCase) {
  for (const PictureCase& c : PictureCases()) {
    SCOPED_TRACE(c.name);
    const std::string text = AllText(Parse(DrawCase(c.sketch)));
    if (c.note != nullptr) {
      EXPECT_NE(text.find(c.note), std::string::npos) << text;
    }
    // The notes of the other layouts stay away.
    for (const char* note : {"too near the line", "cannot share one scale", "same point", "no line."}) {
      if (c.note == nullptr || std::string(c.note).find(note) == std::string::npos) {
        EXPECT_EQ(text.find(note), std::string::npos) << note << " in\n" << text;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (c.sketch.numbers_read < 2 * i + 2) continue;
      std::string label = i == 0 ? "P1" : "P2";
      if (!c.sketch.side[i].empty()) (label += ' ') += c.sketch.side[i];
      EXPECT_NE(text.find(label), std::string::npos) << label;
      if (c.sketch.exact[i] != c.sketch.side[i]) {
        EXPECT_NE(text.find("exact " + std::string(c.sketch.exact[i])), std::string::npos);
      }
    }
    if (c.sketch.verdict == Verdict::kFailed) {
      for (std::string_view line : c.sketch.report) EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  }
}

// Where the exact side is another than the run's, the point is ringed in the
// colour the legend gives that side (the line's for a zero), and only there.
TEST(Picture, RingsThePointsTheRunPutOnAnotherSide) {
  struct Row {
    const char* name;
    const char* ringed[2];  // the legend's text whose colour rings P1, P2; "" none, "line" the line's
  };
  const Row rows[] = {{"on_the_line", {"", "line"}},
                      {"hairs_off_the_line", {"right of", "left of"}},
                      {"same_double_apart", {"right of", ""}},
                      {"quadrant", {"", ""}},
                      {"on_a_slanted_line", {"", ""}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PictureCase* found = nullptr;
    for (const PictureCase& c : PictureCases())
      if (std::string(c.name) == row.name) found = &c;
    ASSERT_NE(found, nullptr);
    const std::vector<Element> elements = Parse(DrawCase(found->sketch));
    // The legend: each swatch followed by its text.
    std::map<std::string, std::string> ink{{"line", ById(elements, "line")->Get("stroke")}};
    for (std::size_t k = 0; k + 1 < elements.size(); ++k)
      if (elements[k].name == "rect" && elements[k + 1].text.find(" of A") != std::string::npos)
        ink[elements[k + 1].text.substr(0, elements[k + 1].text.find(" of") + 3)] = elements[k].Get("stroke");
    ASSERT_EQ(ink.size(), 3u);
    for (int i = 0; i < 2; ++i) {
      const Spot dot = At(*ById(elements, i == 0 ? "P1" : "P2"), "cx", "cy");
      std::vector<std::string> rings;
      for (const Element& e : elements) {
        if (e.Get("class") != "ring") continue;
        const Spot at = At(e, "cx", "cy");
        if (at.x == dot.x && at.y == dot.y) rings.push_back(e.Get("stroke"));
      }
      if (std::string(row.ringed[i]).empty()) {
        EXPECT_TRUE(rings.empty()) << "P" << i + 1;
      } else {
        ASSERT_EQ(rings.size(), 1u) << "P" << i + 1;
        EXPECT_EQ(rings[0], ink[row.ringed[i]]) << "P" << i + 1;
      }
    }
  }
}

// Labels run away from the nearer side edge: at a generous estimate of
// their width, none leaves the picture.
TEST(Picture, LabelsStayInsideThePicture) {
  for (const PictureCase& c : PictureCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Element> elements = Parse(DrawCase(c.sketch));
    const double height = std::stod(elements.front().Get("height"));
    std::map<double, std::vector<std::pair<double, double>>> rows;  // the panel's lines: their extents
    for (const Element& e : elements) {
      if (e.name != "text") continue;
      const double x = static_cast<double>(Micro(e.Get("x")).value_or(0)) / 1e6;
      const double y = static_cast<double>(Micro(e.Get("y")).value_or(0)) / 1e6;
      // Labels in the plot are of 13 pixels, the panel's lines of 12.
      const double width = (y > 480 ? 6.6 : 7.5) * static_cast<double>(e.text.size());
      if (e.Get("text-anchor") == "end") EXPECT_GE(x - width, 0.0) << e.text;
      else EXPECT_LE(x + width, 480.0) << e.text;
      EXPECT_LE(y + 4, height) << e.text;
      if (y > 480) rows[y].emplace_back(x, x + width);
    }
    // The panel's lines apart, and texts that share one apart along it.
    double previous = 480;
    for (auto& [y, extents] : rows) {
      EXPECT_GE(y - previous, 14) << "a line of the panel at " << y;
      previous = y;
      std::sort(extents.begin(), extents.end());
      for (std::size_t k = 1; k < extents.size(); ++k) EXPECT_LE(extents[k - 1].second, extents[k].first) << y;
    }
  }
}

// A probe's label, and the note below it, stand near the probe and on its
// side of the line: their corners, at a generous estimate of their size, are
// all there.
TEST(Picture, LabelsStandOnTheSideOfTheirPoint) {
  for (const PictureCase& c : PictureCases()) {
    if (!c.sides) continue;
    SCOPED_TRACE(c.name);
    const std::vector<Element> elements = Parse(DrawCase(c.sketch));
    const Element* line = ById(elements, "line");
    ASSERT_NE(line, nullptr);
    const Spot from = At(*line, "x1", "y1"), to = At(*line, "x2", "y2");
    for (int i = 0; i < 2; ++i) {
      if (c.drawn[i] == ExactSign::kZero) continue;
      const std::string name = i == 0 ? "P1" : "P2";
      const Spot dot = At(*ById(elements, name), "cx", "cy");
      const ExactSign side = SideOf(from, to, dot);
      for (std::size_t k = 0; k < elements.size(); ++k) {
        const Element& e = elements[k];
        const bool label = e.name == "text" && e.text.rfind(name + " ", 0) == 0;
        const bool note = e.name == "text" && e.text.rfind("exactly", 0) == 0 && k >= 1 &&
                          elements[k - 1].Get("class") == "ring" &&
                          elements[k - 3].Get("id") == name;  // the circle, its label, its ring, the note
        if (!label && !note) continue;
        const Spot at = At(e, "x", "y");
        if (at.y > 480'000'000) continue;  // the panel's list of the numbers
        const std::int64_t width = static_cast<std::int64_t>(e.text.size()) * 6'500'000;
        const std::int64_t far = e.Get("text-anchor") == "end" ? at.x - width : at.x + width;
        EXPECT_LE(std::abs(at.y - dot.y), 48'000'000) << e.text;
        EXPECT_TRUE(dot.x >= std::min(at.x, far) - 20'000'000 && dot.x <= std::max(at.x, far) + 20'000'000) << e.text;
        for (const Spot corner : {Spot{at.x, at.y + 3'000'000}, Spot{at.x, at.y - 11'000'000},
                                  Spot{far, at.y + 3'000'000}, Spot{far, at.y - 11'000'000}})
          EXPECT_EQ(SideOf(from, to, corner), side) << e.text;
      }
    }
  }
}

TEST(Picture, ReportBytesOfAnyKindBecomeTextThatReadsBack) {
  CaseSketch sketch = PictureCases().front().sketch;
  sketch.verdict = Verdict::kFailed;
  // Markup, an end of character data, a zero byte and control characters,
  // a lone continuation byte, an overlong '/', a surrogate, a non-character,
  // the last character and one past it, a sequence cut short at the end, and
  // good two- and four-byte characters.
  const char kHostile[] =
      "<script>alert(1)</script> & &amp; ]]> \"'\0\x01\x1B\x7F|\x80|\xC0\xAF|\xED\xA0\x80|\xEF\xBF\xBE|\xC3\xA9|"
      "\xF0\x9F\x98\x80|\xF4\x8F\xBF\xBF|\xF4\x90\x80\x80|\xE2\x82";
  const std::string hostile(kHostile, sizeof kHostile - 1);
  sketch.report[0] = hostile;
  sketch.report[1] = "Exception\r\nEInOutError";
  const std::string kBad = "\xEF\xBF\xBD";
  const auto bad = [&](int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += kBad;
    return run;
  };
  std::string expected = "<script>alert(1)</script> & &amp; ]]> \"'";
  expected += bad(4);
  (expected += '|') += bad(1);
  (expected += '|') += bad(2);
  (expected += '|') += bad(3);
  (expected += '|') += bad(3);
  (expected += "|\xC3\xA9|\xF0\x9F\x98\x80|\xF4\x8F\xBF\xBF|") += bad(4);
  (expected += '|') += bad(2);
  std::string second = "Exception";
  second += kBad;
  second += kBad;
  second += "EInOutError";
  const std::vector<Element> elements = Parse(DrawCase(sketch));
  bool found[2] = {false, false};
  for (const Element& e : elements) {
    EXPECT_NE(e.name, "script");
    found[0] = found[0] || e.text == expected;
    found[1] = found[1] || e.text == second;
  }
  EXPECT_TRUE(found[0]) << AllText(elements);
  EXPECT_TRUE(found[1]) << AllText(elements);
}

// Any sketch at all, its numbers of any bits and its texts of any bytes,
// its signs even at odds with its numbers: a well-formed picture that holds
// a dot for every point read and the line where A and B were read.
TEST(Picture, AnySketchGivesAWellFormedPicture) {
  std::mt19937_64 random(20261217);
  const double pool[] = {0, -0.0, 1, -1, 0.1, 1e-300, 1e300, 5e-324, 1.7976931348623157e308, -2.5, 3};
  const char* const texts[] = {"", "0.000", "-0.000", "1.5E+0300", " -7.000", "\xFF<&>\x01", "123.456"};
  for (int round = 0; round < 3000; ++round) {
    CaseSketch sketch;
    for (double& number : sketch.numbers) {
      const std::uint64_t bits = random();
      if (bits % 3 == 0) std::memcpy(&number, &bits, sizeof number);
      else number = pool[bits % std::size(pool)] * static_cast<double>(1 + bits % 2);
    }
    sketch.numbers_read = static_cast<int>(random() % 12) - 2;
    sketch.verdict = static_cast<Verdict>(random() % 5);
    for (int i = 0; i < 2; ++i) {
      sketch.side[i] = texts[random() % std::size(texts)];
      sketch.exact[i] = texts[random() % std::size(texts)];
      sketch.exact_sign[i] = static_cast<ExactSign>(random() % 4);
      sketch.report[i] = texts[random() % std::size(texts)];
    }
    const std::string picture = DrawCase(sketch);
    const std::vector<Element> elements = Parse(picture);
    ASSERT_FALSE(elements.empty()) << "round " << round;
    const int read = std::clamp(sketch.numbers_read, 0, 8);
    int dots = 0;
    for (const char* name : {"P1", "P2", "A", "B"}) dots += ById(elements, name) != nullptr;
    int finite = 0;
    for (int i = 0; i + 1 < read; i += 2)
      finite += std::isfinite(sketch.numbers[i]) && std::isfinite(sketch.numbers[i + 1]);
    EXPECT_EQ(dots, read == 8 ? 4 : finite) << "round " << round;
    EXPECT_EQ(ById(elements, "line") != nullptr, read == 8) << "round " << round;
  }
}

// Nothing of the picture is computed in floating point, so no rounding mode
// changes a byte of it.
TEST(Picture, TheSameBytesUnderEveryRoundingMode) {
  std::vector<std::string> nearest;
  for (const PictureCase& c : PictureCases()) nearest.push_back(DrawCase(c.sketch));
  const int mode = std::fegetround();
  for (int other : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(other), 0);
    std::size_t i = 0;
    for (const PictureCase& c : PictureCases()) EXPECT_EQ(DrawCase(c.sketch), nearest[i++]) << c.name;
  }
  std::fesetround(mode);
}

// The pictures of every case, as this test has them on x86-64 Linux: the
// aarch64 and Windows builds must give the same bytes.  A change to the
// drawing changes the digest; the failure prints the new one.
TEST(Picture, TheSameBytesOnEveryPlatform) {
  constexpr std::uint64_t kDigest = 0x40FB75E3A726514C;
  std::uint64_t digest = 0xCBF29CE484222325u;  // 64-bit FNV-1a
  for (const PictureCase& c : PictureCases()) {
    for (const char byte : DrawCase(c.sketch) + '\0') {
      digest ^= static_cast<unsigned char>(byte);
      digest *= 0x100000001B3u;
    }
  }
  EXPECT_EQ(digest, kDigest) << std::hex << "0x" << digest;
}

TEST(Picture, FillsTheRoomGivenAndTellsTheWholeLength) {
  const CaseSketch& sketch = PictureCases()[1].sketch;
  const std::string whole = DrawCase(sketch);
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{100}, whole.size() - 1, whole.size()}) {
    std::string buffer(whole.size() + 8, '#');
    EXPECT_EQ(DrawCase(sketch, buffer.data(), room), whole.size());
    EXPECT_EQ(buffer.substr(0, room), whole.substr(0, room));
    EXPECT_EQ(buffer.substr(room), std::string(buffer.size() - room, '#')) << "written past " << room;
  }
}

}  // namespace
}  // namespace pointside::testing
