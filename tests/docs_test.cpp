// The documents against the program: the manual page's table of failing
// points must say what the program's own table says (the one `--explain`
// prints), row for row, the README may name only addresses of that table,
// and the manual's title line must carry the project version.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/addresses.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

std::vector<std::string> Lines(const std::string& relative) {
  const std::string path = std::string(POINTSIDE_SOURCE_DIR) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string Without(std::string text, const std::string& what, const std::string& by = "") {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

// One row as the program's table has it: address, step, cause, afterwards.
using Row = std::vector<std::string>;

std::vector<Row> ProgramRows() {
  std::vector<Row> rows;
  for (const FailingPoint& p : FailingPoints())
    rows.push_back({Hex8(static_cast<std::uint32_t>(p.site)), p.step, p.cause, p.afterwards});
  return rows;
}

// Every failing point's address that the README names (eight hexadecimal
// digits starting 0001, 0002 or 0003, in either case), in capitals.
std::vector<std::string> ReadmeAddresses() {
  std::vector<std::string> addresses;
  const std::regex address("\\b000[123][0-9A-Fa-f]{4}\\b");
  for (const std::string& line : Lines("README.md"))
    for (std::sregex_iterator m(line.begin(), line.end(), address), end; m != end; ++m) {
      std::string text = m->str();
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      addresses.push_back(text);
    }
  return addresses;
}

// Font changes and escapes of the manual page, turned into the plain text
// they stand for.
std::string PlainText(std::string line) {
  for (const char* font : {"\\fI", "\\fB", "\\fR", "\\fP"}) line = Without(line, font);
  line = Without(line, "\\-", "-");
  line = Without(line, "\\(aq", "'");
  return Without(line, "\\&");
}

// The manual page's entries under "Failing points": ".TP", the address in
// bold, then the step, "Cause: ..." and "mertol.sol afterwards: ...", one
// line each, broken by ".br".
std::vector<Row> ManualRows() {
  std::vector<Row> rows;
  const std::vector<std::string> lines = Lines("man/pointside.1");
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != ".SS Failing points") ++i;
  for (++i; i < lines.size() && !StartsWith(lines[i], ".SS") && !StartsWith(lines[i], ".SH"); ++i) {
    if (!StartsWith(lines[i], ".TP") || i + 1 >= lines.size() || !StartsWith(lines[i + 1], ".B ")) continue;
    Row row{lines[++i].substr(3)};
    // Text lines and line breaks belong to the entry; any other request ends it.
    while (i + 1 < lines.size() && (lines[i + 1] == ".br" || !StartsWith(lines[i + 1], "."))) {
      ++i;
      if (lines[i] != ".br") row.push_back(PlainText(lines[i]));
    }
    if (row.size() == 4) {
      // The labels are the manual's layout, as in the output of --explain.
      for (auto [field, label] : {std::pair{2, "Cause: "}, std::pair{3, "mertol.sol afterwards: "}}) {
        if (StartsWith(row[field], label)) row[field] = row[field].substr(std::string(label).size());
        else row[field] = "<no '" + std::string(label) + "'> " + row[field];
      }
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Shown(const Row& row) {
  std::string text;
  for (const std::string& field : row) text += (text.empty() ? "" : " | ") + field;
  return text;
}

// Matched by address, so that a failure names the row that drifted, is
// missing or is not the program's; then the order of complete tables.
void ExpectSameRows(const std::vector<Row>& document, const std::vector<Row>& program) {
  ASSERT_FALSE(document.empty()) << "no table of failing points found";
  auto find = [](const std::vector<Row>& rows, const std::string& address) {
    return std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row[0] == address; });
  };
  std::vector<std::string> document_order, program_order;
  for (const Row& row : program) {
    program_order.push_back(row[0]);
    auto in_document = find(document, row[0]);
    if (in_document == document.end()) ADD_FAILURE() << "no row for " << row[0];
    else EXPECT_EQ(Shown(*in_document), Shown(row));
  }
  for (const Row& row : document) {
    document_order.push_back(row[0]);
    if (find(program, row[0]) == program.end()) ADD_FAILURE() << "not a failing point of the program: " << Shown(row);
  }
  if (document_order.size() == program_order.size()) {
    EXPECT_EQ(document_order, program_order) << "the rows are not in the program's order";
  }
}

// The README keeps no table of its own but names addresses as examples: each
// must be one that --explain knows.
TEST(Documents, ReadmeNamesOnlyFailingPointsOfTheProgram) {
  const std::vector<std::string> named = ReadmeAddresses();
  ASSERT_FALSE(named.empty()) << "the README names no address";
  const std::vector<Row> program = ProgramRows();
  for (const std::string& address : named) {
    const bool known = std::any_of(program.begin(), program.end(), [&](const Row& row) { return row[0] == address; });
    EXPECT_TRUE(known) << "the README names " << address << ", which is no failing point of the program";
  }
}

TEST(Documents, ManualFailingPointsAreTheProgramsTable) { ExpectSameRows(ManualRows(), ProgramRows()); }

TEST(Documents, ManualTitleLineCarriesTheProjectVersion) {
  std::string title;
  for (const std::string& line : Lines("man/pointside.1"))
    if (StartsWith(line, ".TH ")) title = line;
  // .TH NAME SECTION DATE "SOURCE" "MANUAL": the source names the version.
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  for (char c : title.substr(4) + " ") {
    if (c == '"') quoted = !quoted;
    else if (c == ' ' && !quoted) {
      if (!current.empty()) arguments.push_back(current);
      current.clear();
    } else current += c;
  }
  ASSERT_GE(arguments.size(), 4u) << title;
  EXPECT_EQ(arguments[3], "pointside " POINTSIDE_PROJECT_VERSION) << title;
}

// The README gives the range of --jobs that the program takes, and the
// status it ends with for a count outside it.
TEST(Documents, ReadmeGivesTheJobsRangeAndStatusOfTheProgram) {
  ScratchDir dir;
  RunOptions options;
  options.argument = "--batch";
  options.arguments = {"--jobs", "4097"};
  const RunResult refused = RunIn(dir.path(), POINTSIDE_EXE, options);
  EXPECT_EQ(refused.exit_status, 2);
  std::smatch range;
  ASSERT_TRUE(std::regex_search(refused.err, range, std::regex("from 0 to ([0-9]+)"))) << refused.err;
  const std::string most = range[1];
  options.arguments = {"--jobs", most};
  EXPECT_EQ(RunIn(dir.path(), POINTSIDE_EXE, options).exit_status, 0) << "an empty list at " << most << " jobs";

  bool range_given = false, status_given = false;
  for (const std::string& line : Lines("README.md")) {
    range_given |= line.find("N from 0 to " + most + ";") != std::string::npos;
    status_given |= StartsWith(line, "| 2 |") && line.find("without a count from 0 to " + most) != std::string::npos;
  }
  EXPECT_TRUE(range_given) << "the README does not say that --jobs takes 0 to " << most;
  EXPECT_TRUE(status_given) << "the README's exit status 2 does not name a --jobs count outside 0 to " << most;
}

}  // namespace
}  // namespace pointside::testing
