/*
 * Brings up private print services for tests: a cupsd and an ippeveprinter, each in a folder of
 * its own under /tmp, and a JobListener that plays the device behind a raw queue and keeps each
 * connection's bytes as one job. CupsServer::start writes the configuration, spawns cupsd and
 * waits until its socket file accepts a connection; add_raw_queue and run then drive the lp tools
 * at that socket through -h. kill_now, pause, resume, restart and stop take the server away and
 * bring it back. The destructors end the processes and delete the folder unless PLATEN_KEEP_CUPSD
 * is set.
 */
#include "tests/cups/cups_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace cups_test {
namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Splits ms into seconds and nanoseconds, so 1250 gives {1, 250000000}; a sleep cut short by a
// signal is not resumed.
void sleep_ms(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits at most `timeout_ms` for `pid`; kills it when it outlives that.
int wait_bounded(pid_t pid, int timeout_ms) {
  // Checks every 10 ms, so the bound is rounded up to a multiple of 10; returns the raw wait
  // status for WIFEXITED and WEXITSTATUS, which after the kill is that of a killed process.
  int status = 0;
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    sleep_ms(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

// Runs `argv` with its output in `output_path`; the process id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& output_path,
            const std::vector<std::string>& extra_environment = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, and standard error is a copy of standard output, so both streams
  // land in the one file at output_path.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  std::vector<char*> environment;
  for (const std::string& entry : extra_environment)
    environment.push_back(const_cast<char*>(entry.c_str()));
  // The extra entries go in ahead of the inherited environment, not in place of it.
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(nullptr);
  // posix_spawnp searches PATH, so run can pass bare tool names such as lpadmin, while cupsd is
  // given by its absolute path.
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

std::string files_conf(const std::string& d) {
  std::string text = "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nCacheDir " + d +
                     "/cache\nStateDir " + d + "/state\nTempDir " + d + "/tmp\nErrorLog " + d +
                     "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                     "/log/page_log\nPrintcap " + d + "/printcap\nFileDevice No\n";
  // As root, cupsd runs its backends as lp (which must be able to reach
  // the spool); otherwise everything runs as the user who started it.
  if (getuid() == 0) text += "User lp\nGroup lp\nSystemGroup root\n";
  return text;
}

std::string server_conf(const std::string& d, int port) {
  return "LogLevel debug\nListen " + d + "/cups.sock\nListen 127.0.0.1:" + std::to_string(port) +
         "\nDirtyCleanInterval 0\nBrowsing Off\nBrowseLocalProtocols none\nDefaultAuthType "
         "None\nWebInterface No\n"
         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
         "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
}

}  // namespace

// Binds port 0 so the kernel picks a free one, reads it back and closes the socket; the port is
// then only likely to stay free, and 0 means the bind or lookup failed.
int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// --- JobListener --------------------------------------------------------------

JobListener::JobListener() {
  // SOCK_CLOEXEC keeps the listening socket out of processes spawned later, such as cupsd and the
  // lp tools.
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      listen(listen_fd_, 8) == 0 &&
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// stopping_ is set under the mutex and seen by serve within one 50 ms poll; the join comes before
// close, so the thread never polls a closed descriptor.
JobListener::~JobListener() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
  close(listen_fd_);
}

// One connection at a time, as a printer takes one job at a time; polls
// with a short time-out so that the destructor is never kept waiting.
void JobListener::serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    pollfd waiting{listen_fd_, POLLIN, 0};
    // The 50 ms time-out brings the loop back to its stopping_ check even when no connection
    // arrives.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int connection = accept(listen_fd_, nullptr, nullptr);
    if (connection < 0) continue;
    std::string bytes;
    char buffer[65536];
    bool stop = false;
    while (!stop) {
      pollfd data{connection, POLLIN, 0};
      // While the peer keeps the connection open without sending, only stopping_ ends this read
      // loop; the bytes gathered so far are still stored as a job.
      if (poll(&data, 1, 50) == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        stop = stopping_;
        continue;
      }
      ssize_t n = read(connection, buffer, sizeof buffer);
      // End of file (0) or a read error ends the job, and the listener goes back to waiting for
      // the next connection.
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    close(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    // Each accepted connection becomes one job, an empty one included, and every waiter in
    // wait_for_jobs is woken.
    jobs_.push_back(std::move(bytes));
    done_.notify_all();
  }
}

std::vector<std::string> JobListener::jobs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

// count is a total since construction, not a number of new jobs, so a caller that saw 3 jobs and
// wants 2 more passes 5; the predicate also covers wakeups without a new job, and false means the
// time-out passed.
bool JobListener::wait_for_jobs(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [&] { return jobs_.size() >= count; });
}

// --- CupsServer ----------------------------------------------------------------

std::unique_ptr<CupsServer> CupsServer::start(std::string* why) {
  // A missing cupsd is reported through why and nullptr, which the tests turn into a skip.
  if (access(kCupsd, X_OK) != 0) {
    *why = std::string("cupsd is not installed (") + kCupsd + "): install the cups package";
    return nullptr;
  }
  std::unique_ptr<CupsServer> server(new CupsServer);
  // On failure the unique_ptr's destructor stops whatever was spawned and removes the folder.
  if (!server->launch(why) || !server->wait_until_answering(why)) return nullptr;
  return server;
}

bool CupsServer::launch(std::string* why) {
  char pattern[] = "/tmp/platen-cupsd-XXXXXX";
  if (!mkdtemp(pattern)) {
    *why = std::string("no temporary folder: ") + std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  // The backends run as lp and must reach the spool through this folder.
  chmod(folder_.c_str(), 0755);
  for (const char* sub : {"root", "spool", "cache", "state", "tmp", "log"}) {
    std::string path = folder_ + "/" + sub;
    mkdir(path.c_str(), 0755);
  }
  socket_ = folder_ + "/cups.sock";
  // The port is picked before the configuration is written, because server_conf puts it into the
  // Listen line.
  port_ = free_loopback_port();
  if (!write_file(folder_ + "/root/cups-files.conf", files_conf(folder_)) ||
      !write_file(folder_ + "/root/cupsd.conf", server_conf(folder_, port_))) {
    *why = "cannot write the configuration in " + folder_;
    return false;
  }
  return spawn_server(why);
}

bool CupsServer::spawn_server(std::string* why) {
  // -f keeps cupsd in the foreground, so pid_ is cupsd itself and can be waited for and signalled.
  pid_ = spawn(
      {kCupsd, "-f", "-c", folder_ + "/root/cupsd.conf", "-s", folder_ + "/root/cups-files.conf"},
      folder_ + "/log/cupsd.out");
  if (pid_ < 0) {
    *why = std::string("cannot start cupsd: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// SIGKILL gives cupsd no chance to clean up, so its socket file stays behind; restart removes it
// before spawning again.
void CupsServer::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Succeeds without doing anything while a server is still running; otherwise any socket file left
// behind is unlinked so the new cupsd can bind the same path.
bool CupsServer::restart(std::string* why) {
  if (pid_ > 0) return true;
  unlink(socket_.c_str());
  return spawn_server(why) && wait_until_answering(why);
}

// A stopped cupsd keeps its sockets, so connections and bytes can still reach them, but nothing
// answers until resume.
void CupsServer::pause() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void CupsServer::resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

// Every 50 ms for up to 10 s: a cupsd that has already exited ends the wait at once with its
// output and log tail, otherwise a connect to the socket file decides whether it answers.
bool CupsServer::wait_until_answering(std::string* why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A folder path longer than sun_path is cut short here, and the connect then fails until the
  // time-out.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
  for (int waited = 0; waited < 10'000; waited += 50) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *why = "cupsd ended at start (exit status " + std::to_string(WEXITSTATUS(status)) +
             "): " + read_file(folder_ + "/log/cupsd.out") + log_tail();
      return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    sleep_ms(50);
  }
  *why = "cupsd did not answer on " + socket_ + " within 10 s: " + log_tail();
  return false;
}

CupsServer::~CupsServer() {
  stop();
  if (!folder_.empty() && std::getenv("PLATEN_KEEP_CUPSD") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void CupsServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);  // a server paused by a test must hear the SIGTERM
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits up to 5 s for a clean exit after SIGTERM, then sends SIGKILL.
  for (int waited = 0; waited < 5000; waited += 10) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    sleep_ms(10);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool CupsServer::run(const std::string& command, const std::vector<std::string>& arguments,
                     std::string* why) {
  // -h with the socket path sends each tool to this server rather than to the system's.
  std::vector<std::string> argv{command, "-h", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // All commands share one output file, truncated by each spawn, so why holds only the failing
  // command's text.
  std::string output = folder_ + "/log/command.out";
  pid_t pid = spawn(argv, output);
  if (pid < 0) {
    *why = "cannot run " + command + ": " + std::strerror(errno);
    return false;
  }
  // A tool that hangs is killed after 20 s and then counts as failed, since it did not exit
  // normally.
  int status = wait_bounded(pid, 20'000);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *why = command + " failed: " + read_file(output);
  return false;
}

bool CupsServer::add_raw_queue(const std::string& name, int port, std::string* why) {
  // The slash before '?' is required; -m raw warns that raw queues are
  // deprecated, and works.
  std::string device = "socket://127.0.0.1:" + std::to_string(port) + "/?snmp=false";
  // -E enables the queue and makes it accept jobs, so it is ready once lpadmin exits 0.
  return run("lpadmin", {"-p", name, "-E", "-v", device, "-m", "raw"}, why);
}

std::string CupsServer::log_tail() const {
  std::string log = read_file(folder_ + "/log/error_log");
  // Only the last 2000 bytes: a log of 5000 bytes gives bytes 3000 to 4999.
  return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
}

// On any failure the result holds neither server nor listener, only why, so a caller need test
// server alone.
RawQueueServer start_raw_queue_server() {
  RawQueueServer started;
  started.server = CupsServer::start(&started.why);
  if (!started.server) return started;
  started.listener = std::make_unique<JobListener>();
  if (!started.server->add_raw_queue("Q", started.listener->port(), &started.why)) {
    started.server.reset();
    started.listener.reset();
  }
  return started;
}

// --- IppEvePrinter --------------------------------------------------------------

namespace {

constexpr const char* kIppEvePrinter = "/usr/sbin/ippeveprinter";
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

// SIGCONT comes first so a stopped process can act on SIGTERM; *pid becomes -1, so a second call
// does nothing.
void stop_process(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGCONT);
  kill(*pid, SIGTERM);
  wait_bounded(*pid, 5000);
  *pid = -1;
}

bool answers_on(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

}  // namespace

// Both tools must be present; a private dbus-daemon session is then started with its socket in the
// folder, and ippeveprinter is pointed at it through DBUS_SYSTEM_BUS_ADDRESS.
std::unique_ptr<IppEvePrinter> IppEvePrinter::start(const std::string& formats, std::string* why,
                                                    const char* job_seconds) {
  for (const char* tool : {kIppEvePrinter, kDbusDaemon})
    if (access(tool, X_OK) != 0) {
      *why = std::string(tool) + " is not installed (packages cups-ipp-utils and dbus)";
      return nullptr;
    }
  std::unique_ptr<IppEvePrinter> printer(new IppEvePrinter);
  char pattern[] = "/tmp/platen-ippeve-XXXXXX";
  if (!mkdtemp(pattern)) {
    *why = std::string("no temporary folder: ") + std::strerror(errno);
    return nullptr;
  }
  printer->folder_ = pattern;
  const std::string& d = printer->folder_;
  for (const char* sub : {"spool", "keys"}) mkdir((d + "/" + sub).c_str(), 0755);
  const std::string bus = "unix:path=" + d + "/bus";
  printer->bus_pid_ = spawn({kDbusDaemon, "--session", "--nofork", "--address=" + bus},
                            d + "/dbus.out");
  // Waits up to 5 s for the bus socket to appear, but goes on even if it never does.
  for (int waited = 0; waited < 5000 && access((d + "/bus").c_str(), F_OK) != 0; waited += 20)
    sleep_ms(20);
  // Its own printing (without a command) takes 5 to 15 s a job.
  const std::string print = d + "/print.sh";
  // job_seconds goes into the script as text, so each job the printer takes lasts that long.
  write_file(print, std::string("#!/bin/sh\nsleep ") + job_seconds + "\n");
  chmod(print.c_str(), 0755);
  printer->port_ = free_loopback_port();
  printer->printer_pid_ =
      spawn({kIppEvePrinter, "-r", "off", "-n", "localhost", "-p", std::to_string(printer->port_),
             "-K", d + "/keys", "-d", d + "/spool", "-k", "-c", print, "-f", formats,
             "Platen test printer"},
            d + "/ippeveprinter.out", {"DBUS_SYSTEM_BUS_ADDRESS=" + bus});
  for (int waited = 0; waited < 10'000; waited += 50) {
    int status = 0;
    // A failed spawn (-1) or an ippeveprinter that has exited ends the start with its log;
    // otherwise its port is tried every 50 ms for up to 10 s.
    if (printer->printer_pid_ < 0 ||
        waitpid(printer->printer_pid_, &status, WNOHANG) == printer->printer_pid_) {
      printer->printer_pid_ = -1;
      *why = "ippeveprinter ended at start: " + printer->log_tail();
      return nullptr;
    }
    if (answers_on(printer->port_)) return printer;
    sleep_ms(50);
  }
  *why = "ippeveprinter did not answer within 10 s: " + printer->log_tail();
  return nullptr;
}

IppEvePrinter::~IppEvePrinter() {
  stop_process(&printer_pid_);
  stop_process(&bus_pid_);
  if (!folder_.empty() && std::getenv("PLATEN_KEEP_CUPSD") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string IppEvePrinter::uri(bool encrypted) const {
  return std::string(encrypted ? "ipps" : "ipp") + "://localhost:" + std::to_string(port_) +
         "/ipp/print";
}

// Orders spool files by the number atoi reads from the front of the name, then by name; a name
// without leading digits sorts as 0.
std::vector<std::string> IppEvePrinter::document_names() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/spool", ignored)) {
    std::string name = entry.path().filename().string();
    // What the print command wrote (nothing): not a document.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".prn") continue;
    found.emplace_back(std::atoi(name.c_str()), name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [id, name] : found) names.push_back(name);
  return names;
}

// Polls every 200 ms and returns once at least count documents have the same contents as at the
// previous poll; on time-out it returns the last snapshot, which may hold fewer.
std::vector<std::string> IppEvePrinter::documents(size_t count, int timeout_ms) {
  // A document is whole once its size stops changing.
  std::vector<std::string> last;
  for (int waited = 0; waited < timeout_ms; waited += 200) {
    std::vector<std::string> now;
    for (const std::string& name : document_names())
      now.push_back(read_file(folder_ + "/spool/" + name));
    if (now.size() >= count && now == last) return now;
    last = std::move(now);
    sleep_ms(200);
  }
  return last;
}

std::string IppEvePrinter::log_tail() const {
  std::string log = read_file(folder_ + "/ippeveprinter.out");
  return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

}  // namespace cups_test
