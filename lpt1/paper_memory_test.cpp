#include "lpt1/paper_memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class PaperMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platen-paper-memory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_STATE_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir_);
  }
  static void keep(PaperMemory& memory, const std::string& bytes) {
    for (char c : bytes) memory.keep(static_cast<uint8_t>(c));
  }

  fs::path dir_;
};

// Each run finds the bytes of all earlier runs, in order; the memories of
// two destinations, or of two printers on one, are apart.
TEST_F(PaperMemoryTest, EachRunFindsTheBytesOfTheEarlierOnes) {
  const std::string queue = "ipp://printer.local/ipp/print";
  {
    PaperMemory first(queue, "deskjet");
    EXPECT_EQ(first.earlier_bytes(), "");
    EXPECT_EQ(first.note(), "");
    keep(first, "\x1b&l8D");
  }
  {
    PaperMemory second(queue, "deskjet");
    EXPECT_EQ(second.earlier_bytes(), "\x1b&l8D");
    keep(second, "\x1b(s12H");
  }
  PaperMemory third(queue, "deskjet");
  EXPECT_EQ(third.earlier_bytes(), "\x1b&l8D\x1b(s12H");
  EXPECT_EQ(PaperMemory(queue, "diconix").earlier_bytes(), "");
  EXPECT_EQ(PaperMemory("cups:other", "deskjet").earlier_bytes(), "");
  EXPECT_EQ(fs::status(third.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A second program on the same printer now neither reads a memory being
// written nor adds to it; the first one's bytes stay whole.
TEST_F(PaperMemoryTest, AMemoryInUseIsLeftAlone) {
  PaperMemory first("cups:q", "daisy");
  keep(first, "ab");
  PaperMemory second("cups:q", "daisy");
  EXPECT_NE(second.note().find("another program"), std::string::npos) << second.note();
  keep(second, "XY");
  keep(first, "c");
  std::ifstream in(first.path(), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "abc");
}

// A memory grown past its bound starts afresh, saying so.
TEST_F(PaperMemoryTest, AMemoryTooLongStartsAfresh) {
  const std::string path = paper_memory_path("cups:", "gabriele");
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(PaperMemory::kMaxBytes + 1, 'x');
  PaperMemory memory("cups:", "gabriele");
  EXPECT_EQ(memory.earlier_bytes(), "");
  EXPECT_NE(memory.note().find("too long"), std::string::npos) << memory.note();
  keep(memory, "y");
  EXPECT_EQ(fs::file_size(path), 1u);
}

// Whatever the destination says, its memory is a file in the folder.
TEST_F(PaperMemoryTest, TheDestinationNamesNoPlaceOutsideTheFolder) {
  const fs::path folder = dir_ / "platen" / "paper";
  for (const char* destination : {"ipp://h/../../../etc/passwd", "cups:..", "ipps://[::1]:631/a/b"}) {
    const fs::path path = paper_memory_path(destination, "deskjet");
    EXPECT_EQ(path.parent_path(), folder) << destination;
    EXPECT_EQ(path.filename().string().find('/'), std::string::npos) << destination;
  }
}

// No place to keep it: nothing remembered, the reason given, nothing else.
TEST_F(PaperMemoryTest, WithoutAPlaceItRemembersNothing) {
  std::ofstream(dir_ / "platen") << "a file where the folder would be";
  PaperMemory memory("cups:q", "deskjet");
  EXPECT_EQ(memory.earlier_bytes(), "");
  EXPECT_NE(memory.note().find("cannot be kept"), std::string::npos) << memory.note();
  keep(memory, "z");
}

}  // namespace
}  // namespace platform
