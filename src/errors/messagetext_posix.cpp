// The message texts compiled into the program.
#include "errors/messages.h"

namespace pointside {

namespace {

constexpr const char* kTexts[kMessageCount + 1] = {
    "",
#define MESSAGE(number, name, text) (text),
#include "errors/messages.def"
#undef MESSAGE
};

// The list numbers its messages from 1 without gaps, so a number is the
// index of its text.
constexpr bool NumbersFollowTheList() {
  int expected = 1;
  bool in_order = true;
#define MESSAGE(number, name, text) in_order = in_order && (number) == expected++;
#include "errors/messages.def"
#undef MESSAGE
  return in_order && expected == kMessageCount + 1;
}
static_assert(NumbersFollowTheList(), "messages.def numbers its messages 1, 2, 3, ... up to kMessageCount");

}  // namespace

const char* MessageText(MessageId id) { return kTexts[static_cast<int>(id)]; }

// They are in the executable already.
void LoadMessageTexts() {}

}  // namespace pointside
