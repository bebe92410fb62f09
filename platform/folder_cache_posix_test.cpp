#include "platform/folder_cache_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/dos_drive_posix.h"
#include "platform/test_tree.h"

namespace platform {
namespace {

// A clock a minute ahead: every folder looks long settled, so only its
// stamp can tell that it changed.
int64_t a_minute_later() { return FolderCache::realtime_ns() + 60'000'000'000; }

// Gives a folder a modification time of its own, as a change at another
// moment would.
void stamp_folder(const std::string& host_folder, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host_folder.c_str(), times, 0), 0);
}

struct FolderCacheTest : ::testing::Test {
  TestTree tree;
  DosDrive drive{tree.root(), tree.directory("home/ann")};

  std::vector<std::string> names(std::string_view pattern) {
    std::vector<std::string> found;
    for (const DosDirEntry& entry : drive.search(pattern)) found.push_back(entry.name);
    return found;
  }
};

// Each change comes right after a lookup, within the same second and
// usually within the same tick of the file system's clock, where the
// folder's modification time alone may not move.
TEST_F(FolderCacheTest, ChangesBetweenTwoLookupsAreSeen) {
  tree.file("home/ann/a.txt");
  EXPECT_EQ(names("*.TXT"), std::vector<std::string>{"A.TXT"});

  tree.file("home/ann/b.txt");
  EXPECT_EQ(names("*.TXT"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_TRUE(drive.file_exists("b.txt"));

  ASSERT_EQ(std::rename(tree.path("home/ann/a.txt").c_str(), tree.path("home/ann/c.txt").c_str()),
            0);
  EXPECT_FALSE(drive.file_exists("a.txt"));
  EXPECT_TRUE(drive.file_exists("c.txt"));
  EXPECT_EQ(names("*.TXT"), (std::vector<std::string>{"B.TXT", "C.TXT"}));

  ASSERT_EQ(std::remove(tree.path("home/ann/b.txt").c_str()), 0);
  EXPECT_FALSE(drive.file_exists("b.txt"));
  EXPECT_EQ(names("*.TXT"), std::vector<std::string>{"C.TXT"});

  // A rename over an existing name, deeper in the tree.
  tree.file("home/ann/sub/old-long-name.txt", "old\n");
  tree.file("home/ann/sub/new-long-name.txt", "new\n");
  EXPECT_EQ(names("sub\\*.TXT"), (std::vector<std::string>{"NEW-LO~1.TXT", "OLD-LO~1.TXT"}));
  ASSERT_EQ(std::rename(tree.path("home/ann/sub/new-long-name.txt").c_str(),
                        tree.path("home/ann/sub/old-long-name.txt").c_str()),
            0);
  EXPECT_EQ(names("sub\\*.TXT"), std::vector<std::string>{"OLD-LO~1.TXT"});
  EXPECT_FALSE(drive.file_exists("sub\\new-lo~1.txt"));
}

TEST_F(FolderCacheTest, FolderChangedJustNowIsReadAgainAtEveryLookup) {
  std::string folder = tree.directory("fresh");
  FolderCache cache;
  ASSERT_NE(cache.listing(folder), nullptr);
  ASSERT_NE(cache.listing(folder), nullptr);
  EXPECT_EQ(cache.reads(), 2);
}

TEST_F(FolderCacheTest, SettledFolderIsReadOnceUntilItsStampChanges) {
  std::string folder = tree.directory("settled");
  tree.file("settled/a.txt");
  FolderCache cache(a_minute_later);
  EXPECT_EQ(cache.listing(folder)->size(), 1u);
  EXPECT_EQ(cache.listing(folder)->size(), 1u);
  EXPECT_EQ(cache.reads(), 1);

  tree.file("settled/b.txt");
  stamp_folder(folder, 1'000'000'000);
  EXPECT_EQ(cache.listing(folder)->size(), 2u);
  EXPECT_EQ(cache.reads(), 2);

  // Only the status change time moves (the modification time is put back):
  // still a change.
  ASSERT_EQ(std::remove(tree.path("settled/b.txt").c_str()), 0);
  stamp_folder(folder, 1'000'000'000);
  EXPECT_EQ(cache.listing(folder)->size(), 1u);
  EXPECT_EQ(cache.reads(), 3);

  EXPECT_EQ(cache.listing(tree.path("missing")), nullptr);
  EXPECT_EQ(cache.listing(tree.path("settled/a.txt")), nullptr);
}

TEST_F(FolderCacheTest, LookupsReadOnlyTheFoldersOnThePathOnce) {
  tree.file("home/ann/deep/er/still/file.txt", "x\n");
  for (int i = 0; i < 50; ++i) tree.file("home/ann/deep/other-" + std::to_string(i) + ".txt");
  DosDrive settled(tree.root(), tree.path("home/ann"), a_minute_later);
  EXPECT_TRUE(settled.file_exists("deep\\er\\still\\file.txt"));
  int64_t first = settled.folder_reads();
  EXPECT_TRUE(settled.file_exists("deep\\er\\still\\file.txt"));
  EXPECT_TRUE(settled.file_exists("C:\\HOME\\ANN\\DEEP\\ER\\STILL\\FILE.TXT"));
  EXPECT_FALSE(settled.file_exists("deep\\er\\still\\none.txt"));
  EXPECT_EQ(settled.current_directory('C'), "C:\\HOME\\ANN");
  EXPECT_EQ(settled.folder_reads(), first);
}

// Aliases depend only on the names in a folder: the same as before the
// folders were kept, and the same after unrelated entries come and go.
TEST_F(FolderCacheTest, AliasesOfCollidingNamesStayTheSame) {
  for (const char* name : {"my-report-2024.txt", "my-report-2025.txt", "MY-REP~1.TXT", "readme.txt",
                           "README.TXT", "My Documents", "my.documents"})
    tree.file(std::string("home/ann/") + name);
  const std::vector<std::string> expected = {
      ".",        "..",       "MY-REP~1.TXT", "MY-REP~2.TXT", "MY-REP~3.TXT",
      "MYDOCU~1", "MY~1.DOC", "README~1.TXT", "README~2.TXT"};
  EXPECT_EQ(names("*.*"), expected);
  EXPECT_EQ(names("*.*"), expected);
  tree.file("home/ann/zz.txt");
  std::vector<std::string> with_zz = expected;
  with_zz.push_back("ZZ.TXT");
  EXPECT_EQ(names("*.*"), with_zz);
  ASSERT_EQ(std::remove(tree.path("home/ann/zz.txt").c_str()), 0);
  EXPECT_EQ(names("*.*"), expected);
  // Each alias opens its own file.
  EXPECT_EQ(drive.resolve("my-rep~2.txt").host_path, tree.path("home/ann/my-report-2024.txt"));
  EXPECT_EQ(drive.resolve("readme~1.txt").host_path, tree.path("home/ann/README.TXT"));
  EXPECT_EQ(drive.resolve("my~1.doc").host_path, tree.path("home/ann/my.documents"));
}

TEST(FolderListing, FindsEntriesByEachKindOfName) {
  FolderListing folder({"Twice", "twice", "LongDirectory", "plain.txt", "my-report-2024.txt"});
  ASSERT_EQ(folder.size(), 5u);
  std::vector<std::string> dos_order;
  for (uint32_t i : folder.by_dos_name()) dos_order.emplace_back(folder.dos_name(i));
  EXPECT_EQ(dos_order, (std::vector<std::string>{"LONGDI~1", "MY-REP~1.TXT", "PLAIN.TXT", "TWICE~1",
                                                 "TWICE~2"}));
  struct Case {
    const char* typed;
    const char* host_name;  // nullptr: none
  } cases[] = {
      {"PLAIN.TXT", "plain.txt"},
      {"MY-REP~1.TXT", "my-report-2024.txt"},
      {"LONGDIRECTORY", "LongDirectory"},
      {"TWICE~2", "twice"},
      {"TWICE", nullptr},  // two host names fit
      {"NONE", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<size_t> found = folder.find_dos_name(c.typed);
    if (!found) found = folder.find_unique_upper_host_name(c.typed);
    if (c.host_name == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.typed;
    } else {
      ASSERT_TRUE(found.has_value()) << c.typed;
      EXPECT_EQ(folder.host_name(*found), c.host_name) << c.typed;
    }
  }
  EXPECT_EQ(folder.find_host_name("twice"), std::optional<size_t>(4));
  EXPECT_FALSE(folder.find_host_name("TWICE").has_value());
}

}  // namespace
}  // namespace platform
