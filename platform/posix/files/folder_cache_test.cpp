#include "platform/posix/files/folder_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/posix/files/dos_drive.h"
#include "platform/posix/files/test_tree.h"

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

// A path a program took keeps naming the same file while colliding names
// come and go in its folders; a folder read afresh is named as always.
TEST_F(FolderCacheTest, TakenAliasKeepsNamingItsFileWhileTheFolderChanges) {
  tree.file("home/ann/tmp/sender-bbb/letter.txt", "bbb\n");
  tree.file("home/ann/tmp/sender-ccc/letter.txt", "ccc\n");
  const std::string taken = "tmp\\sender~1\\letter.txt";
  ASSERT_EQ(drive.resolve(taken).host_path, tree.path("home/ann/tmp/sender-bbb/letter.txt"));

  // A colliding name that sorts first would be SENDER~1 in a fresh
  // listing; here it takes the lowest number free.
  tree.file("home/ann/tmp/sender-aaa/letter.txt", "aaa\n");
  EXPECT_EQ(drive.resolve(taken).host_path, tree.path("home/ann/tmp/sender-bbb/letter.txt"));
  EXPECT_EQ(names("tmp\\*.*"),
            (std::vector<std::string>{".", "..", "SENDER~1", "SENDER~2", "SENDER~3"}));
  EXPECT_EQ(drive.resolve("tmp\\sender~3").host_path, tree.path("home/ann/tmp/sender-aaa"));

  // The taken folder goes and another comes: the path names nothing now,
  // never the newcomer's letter.
  std::filesystem::remove_all(tree.path("home/ann/tmp/sender-bbb"));
  EXPECT_EQ(drive.resolve(taken).error, kDosPathNotFound);
  tree.file("home/ann/tmp/sender-ddd/letter.txt", "ddd\n");
  EXPECT_EQ(drive.resolve(taken).error, kDosPathNotFound);
  EXPECT_EQ(drive.resolve("tmp\\sender~4").host_path, tree.path("home/ann/tmp/sender-ddd"));
  EXPECT_EQ(drive.resolve("tmp\\sender~2\\letter.txt").host_path,
            tree.path("home/ann/tmp/sender-ccc/letter.txt"));

  // The folder back under its own name: its alias again.
  tree.file("home/ann/tmp/sender-bbb/letter.txt", "bbb again\n");
  EXPECT_EQ(drive.resolve(taken).host_path, tree.path("home/ann/tmp/sender-bbb/letter.txt"));

  DosDrive fresh(tree.root(), tree.path("home/ann"));
  struct Case {
    const char* dos_name;
    const char* host_name;
  } fresh_cases[] = {
      {"sender~1", "sender-aaa"},
      {"sender~2", "sender-bbb"},
      {"sender~3", "sender-ccc"},
      {"sender~4", "sender-ddd"},
  };
  for (const Case& c : fresh_cases)
    EXPECT_EQ(fresh.resolve(std::string("tmp\\") + c.dos_name).host_path,
              tree.path(std::string("home/ann/tmp/") + c.host_name))
        << c.dos_name;
}

// A folder named again after each change, from its listing before.
TEST(FolderListing, NamesGivenOutAreKeptWhenTheFolderChanges) {
  using Names = std::vector<std::string_view>;
  struct Case {
    const char* what;
    std::vector<Names> changes;  // the folder's names, read after each other
    std::vector<std::pair<std::string_view, std::string_view>> expected;  // host, DOS
  } cases[] = {
      {"first read, as always",
       {{"longname-b.txt", "longname-a.txt", "readme.txt", "README.TXT"}},
       {{"README.TXT", "README~1.TXT"},
        {"longname-a.txt", "LONGNA~1.TXT"},
        {"longname-b.txt", "LONGNA~2.TXT"},
        {"readme.txt", "README~2.TXT"}}},
      {"a name sorting first comes",
       {{"longname-b.txt", "longname-c.txt"},
        {"longname-a.txt", "longname-b.txt", "longname-c.txt"}},
       {{"longname-a.txt", "LONGNA~3.TXT"},
        {"longname-b.txt", "LONGNA~1.TXT"},
        {"longname-c.txt", "LONGNA~2.TXT"}}},
      {"a gone entry's alias is held back",
       {{"longname-a.txt", "longname-b.txt"},
        {"longname-b.txt"},
        {"longname-b.txt", "longname-c.txt"},
        {"longname-b.txt", "longname-c.txt", "longname-d.txt"}},
       {{"longname-b.txt", "LONGNA~2.TXT"},
        {"longname-c.txt", "LONGNA~3.TXT"},
        {"longname-d.txt", "LONGNA~4.TXT"}}},
      {"an entry back gets its alias back",
       {{"longname-a.txt", "longname-b.txt"},
        {"longname-b.txt"},
        {"longname-b.txt", "longname-c.txt"},
        {"longname-a.txt", "longname-b.txt", "longname-c.txt"}},
       {{"longname-a.txt", "LONGNA~1.TXT"},
        {"longname-b.txt", "LONGNA~2.TXT"},
        {"longname-c.txt", "LONGNA~3.TXT"}}},
      {"the lowest number neither held nor held back",
       {{"longname-a.txt", "longname-c.txt", "longname-e.txt"},
        {"longname-c.txt", "longname-e.txt"},
        {"longname-b.txt", "longname-c.txt", "longname-d.txt", "longname-e.txt"}},
       {{"longname-b.txt", "LONGNA~4.TXT"},
        {"longname-c.txt", "LONGNA~2.TXT"},
        {"longname-d.txt", "LONGNA~5.TXT"},
        {"longname-e.txt", "LONGNA~3.TXT"}}},
      {"a short name keeps its name beside a new case duplicate",
       {{"readme.txt"}, {"README.TXT", "readme.txt"}},
       {{"README.TXT", "README~1.TXT"}, {"readme.txt", "README.TXT"}}},
      {"a case duplicate goes: the other keeps its alias",
       {{"readme.txt", "README.TXT"}, {"readme.txt"}},
       {{"readme.txt", "README~2.TXT"}}},
      {"a host name like a kept alias gets an alias",
       {{"my-report-2024.txt"}, {"my-report-2024.txt", "MY-REP~1.TXT"}},
       {{"MY-REP~1.TXT", "MY-REP~2.TXT"}, {"my-report-2024.txt", "MY-REP~1.TXT"}}},
      {"a gone short name is not held back",
       {{"letter.txt", "long-name.txt"}, {"long-name.txt"}, {"LETTER.TXT", "long-name.txt"}},
       {{"LETTER.TXT", "LETTER.TXT"}, {"long-name.txt", "LONG-N~1.TXT"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<const FolderListing> folder;
    for (const Names& names : c.changes)
      folder = std::make_shared<const FolderListing>(names, folder.get());
    std::vector<std::pair<std::string_view, std::string_view>> named;
    for (size_t i = 0; i < folder->size(); ++i)
      named.emplace_back(folder->host_name(i), folder->dos_name(i));
    EXPECT_EQ(named, c.expected);
  }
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
