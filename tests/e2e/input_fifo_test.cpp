// The real SENDINK reading its text from a named pipe whose writer is
// already waiting (as `cat letter.txt > pipe &` does): the file name
// checks leave the writer waiting, the print takes everything it writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

using InputFifoRun = SenderE2e;

TEST_F(InputFifoRun, NamedPipeIsPrintedWhole) {
  if (!std::filesystem::exists(program_path("SENDINK"))) GTEST_SKIP() << "SENDINK not built";
  std::string fifo = (directory_ / "letter.pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> writer_failed{false};
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    for (const char* piece : {"Dear rea", "der,\nline two\n", "\nend\n"}) {
      if (fd < 0 || ::write(fd, piece, std::strlen(piece)) < 0) writer_failed = true;
      ::usleep(20'000);
    }
    if (fd >= 0) ::close(fd);
  });
  std::string failure;
  bool answered = false;
  {
    PtyProgram p(program_path("SENDINK"), launch({fifo}));
    answered = answer(p,
                      {{"TO PRINTER (n,Y)?", "\r"},
                       {"CHOOSE (default=5)?", "\r"},
                       {"USE DEFAULT LINE SPACING", "\r"},
                       {"LEFT MARGIN", "\r"},
                       {"MAXIMUM WIDTH OF TEXT", "\r"},
                       {"DELAY BETWEEN CHARACTERS", "\r"},
                       {"MAXIMUM NUMBER OF ROWS", "\r"},
                       {"AGAIN (from file selection) (n,y)?", "n\r"}},
                      failure);
    if (answered) {
      EXPECT_EQ(p.wait_exit(), 0);
    }
  }
  // Whatever happened, the writer gets a reader and ends.
  int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (release >= 0) ::close(release);
  ASSERT_TRUE(answered) << failure;
  EXPECT_FALSE(writer_failed);
  std::string printed = captured();
  EXPECT_NE(printed.find("Dear reader,\r\nline two\r\n \r\nend\r\n"), std::string::npos) << printed;
}

}  // namespace
}  // namespace e2e
