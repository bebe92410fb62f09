// A tuner's commands as a spooler sees them: each command is a job of its
// own, ended as soon as it is written.
#include <gtest/gtest.h>

#include "tuner/tuner.h"
#include "tuner/tuner_test_support.h"

namespace tuner {
namespace {

using testing::TunerHarness;

constexpr ItemAction kGo[] = {fixed_command("one",
                                            "\x1b"
                                            "A1"),
                              fixed_command("two", "B")};
constexpr ItemAction kNext[] = {fixed_command("three", "C"), fixed_command("four", "D")};
constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 3, {"Go", "Next", "Quit"}, 1},
    {{1, 4, 10, 7}, 2, {"one", "two"}, 1},
    {{15, 4, 24, 7}, 2, {"three", "four"}, 2},
    {{30, 11, 36, 13}, 0, {}, 0},
};
static_assert(valid_menu_table(kWindows));
constexpr DispatchEntry kDispatch[] = {{"Go", 2, kGo}, {"Next", 3, kNext}, quit_entry()};
const TunerProfile kProfile{"Test tuner", "1", "d", "TEST", kWindows, kDispatch, {}};

constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanAltX = 45;

TEST(TunerJobs, EveryCommandIsAJobOfItsOwn) {
  TunerHarness h;
  // Open "Go", send "one", move down, send "two", leave with Alt-X.
  h.enter().enter().key(kScanDown).enter().key(kScanAltX);
  EXPECT_EQ(h.run(kProfile), 0) << h.dump();
  EXPECT_EQ(h.fake.printer.jobs(), (std::vector<std::string>{"\x1b"
                                                             "A1",
                                                             "B"}));
}

}  // namespace
}  // namespace tuner
