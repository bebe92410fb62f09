/*
 * Exercises JobBytes with tiny memory bounds so that spilling, replay order, moves, a refusing
 * taker and an unusable TMPDIR can each be seen.
 */
#include "lpt1/job_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string replayed(const JobBytes& bytes) {
  std::string all;
  EXPECT_TRUE(bytes.replay([&](std::string_view piece) {
    all += piece;
    return true;
  }));
  return all;
}

// A small memory bound shows the spill to the temporary file and the way
// back from it.
TEST(JobBytes, KeepsEveryByteInOrderAcrossMemoryAndFile) {
  JobBytes bytes(8);
  std::string error;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(bytes.append(piece, &error)) << error;
    expected += piece;
  }
  EXPECT_TRUE(bytes.spilled());
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_EQ(replayed(bytes), expected);

  JobBytes moved = std::move(bytes);
  EXPECT_EQ(replayed(moved), expected);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(replayed(moved), "");
}

TEST(JobBytes, ReplayStopsWhereTheTakerRefuses) {
  JobBytes bytes(4);
  std::string error;
  ASSERT_TRUE(bytes.append("abcdefgh", &error));
  int pieces = 0;
  // The taker refuses its first piece (1 < 1 is false), so replay stops after the four in-memory
  // bytes "abcd" and never reads the file.
  EXPECT_FALSE(bytes.replay([&](std::string_view) { return ++pieces < 1; }));
  EXPECT_EQ(pieces, 1);
}

TEST(JobBytes, AFolderThatCannotTakeTheSpillIsAnError) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent-platen-folder", 1);
  JobBytes bytes(4);
  std::string error;
  // Four bytes fit the 4-byte memory bound, so no file is needed yet. The fifth forces a spill
  // into the missing folder, which fails and leaves the size at 4.
  EXPECT_TRUE(bytes.append("abcd", &error));
  EXPECT_FALSE(bytes.append("e", &error));
  EXPECT_NE(error.find("/nonexistent-platen-folder"), std::string::npos) << error;
  EXPECT_EQ(bytes.size(), 4u);
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace platform
