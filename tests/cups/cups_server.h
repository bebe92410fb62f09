// A CUPS server of the tests' own: `cupsd -f` in a temporary folder with
// its own configuration, a Unix socket inside the folder and a loopback
// port of its own, browsing off, nothing shared with the machine's CUPS.
// Its raw queues print to a JobListener: a loopback TCP port that keeps
// every connection's bytes (the socket backend opens one per job).
//
//   std::string why;
//   auto server = cups_test::CupsServer::start(&why);
//   if (!server) GTEST_SKIP() << why;
//   cups_test::JobListener printer;
//   ASSERT_TRUE(server->add_raw_queue("Q", printer.port(), &why)) << why;
//   setenv("CUPS_SERVER", server->socket_path().c_str(), 1);
//
// The server is stopped by its process id when the object goes (or by
// `stop`, to take it away under a running job).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cups_test {

class JobListener {
 public:
  JobListener();
  ~JobListener();
  JobListener(const JobListener&) = delete;
  JobListener& operator=(const JobListener&) = delete;

  int port() const { return port_; }
  // The bytes of every connection that has ended, in order.
  std::vector<std::string> jobs();
  // Waits at most `timeout_ms` until `count` connections have ended.
  bool wait_for_jobs(size_t count, int timeout_ms);

 private:
  void serve();

  int listen_fd_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::string> jobs_;
  std::thread thread_;
};

class CupsServer {
 public:
  // A running server, or null with the reason in `why` (cupsd missing,
  // not allowed to start, not answering).
  static std::unique_ptr<CupsServer> start(std::string* why);
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& socket_path() const { return socket_; }
  int port() const { return port_; }

  // Runs a CUPS command (lpadmin, cupsdisable, lp ...) against this server
  // (`-h socket` is put in front of the arguments); false with its output
  // in `why` when it fails.
  bool run(const std::string& command, const std::vector<std::string>& arguments, std::string* why);
  // A raw queue whose device is the listener on `port`.
  bool add_raw_queue(const std::string& name, int port, std::string* why);
  // Stops cupsd (SIGTERM, then SIGKILL after 5 s) and waits for it.
  void stop();
  // Kills cupsd at once (SIGKILL), as a crash would, and waits for it.
  void kill_now();
  // Starts cupsd again on the same folder, queues and port after
  // `stop` or `kill_now`.
  bool restart(std::string* why);
  // Stops cupsd where it is (SIGSTOP), as a hung server; `resume` lets
  // it go on (SIGCONT).
  void pause();
  void resume();
  // The end of the server's error log, for failure messages.
  std::string log_tail() const;

 private:
  CupsServer() = default;
  bool launch(std::string* why);
  bool spawn_server(std::string* why);
  bool wait_until_answering(std::string* why);

  std::string folder_;
  std::string socket_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// What most tests need: a server of their own with one raw queue "Q"
// served by `listener`. Both null, with the reason in `why`, when the
// server cannot be started or the queue made.
struct RawQueueServer {
  std::unique_ptr<CupsServer> server;
  std::unique_ptr<JobListener> listener;
  std::string why;
};
RawQueueServer start_raw_queue_server();

// A printer of today on loopback: ippeveprinter (Debian's cups-ipp-utils)
// in a temporary folder, with a D-Bus of its own (it will not start
// without one), its certificate and keys in that folder (never in
// /etc/cups), keeping every job's document. Stopped by its process id when
// the object goes.
class IppEvePrinter {
 public:
  // A printer that takes `formats` ("application/pdf,image/pwg-raster")
  // and prints each job in `job_seconds` (it answers server-error-busy
  // meanwhile), or null with the reason in `why`.
  static std::unique_ptr<IppEvePrinter> start(const std::string& formats, std::string* why,
                                              const char* job_seconds = "0");
  ~IppEvePrinter();
  IppEvePrinter(const IppEvePrinter&) = delete;
  IppEvePrinter& operator=(const IppEvePrinter&) = delete;

  // ipp://localhost:PORT/ipp/print (ipps:// when `encrypted`).
  std::string uri(bool encrypted = false) const;
  const std::string& folder() const { return folder_; }
  // The documents of the jobs so far, in job order, once `count` are there
  // and no job is still coming in (at most `timeout_ms`).
  std::vector<std::string> documents(size_t count, int timeout_ms);
  // The file names of those documents ("3-SENDINK.pdf").
  std::vector<std::string> document_names();
  std::string log_tail() const;

 private:
  IppEvePrinter() = default;
  std::string folder_;
  int port_ = 0;
  pid_t bus_pid_ = -1;
  pid_t printer_pid_ = -1;
};

// A free loopback port now (bound and released).
int free_loopback_port();

}  // namespace cups_test
