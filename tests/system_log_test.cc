// The line a failed run leaves in the system log, as a log daemon receives it: truvo runs
// in a mount namespace of its own whose /dev/log is a socket of this test's. Skipped where
// namespaces cannot be made (not root, or a container without the right).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

// Every datagram waiting on `fd`.
std::vector<std::string> Received(int fd) {
  std::vector<std::string> lines;
  char buffer[2048];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    lines.emplace_back(buffer, static_cast<std::size_t>(n));
  }
  return lines;
}

TEST(SystemLog, AFailedRunLeavesOneLineASuccessfulOneNone) {
  Board board;
  board.Areas({AreaRecord(3, "C:\\PB\\JAM\\ONE", "ONE")});
  const std::string socket_path = board.dir / "log";
  const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  auto run = [&] {
    std::vector<std::string> env = board.Environment();
    env.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    return RunProcess(
        "/usr/bin/unshare",
        {"-m", "sh", "-c", "mount -t tmpfs none /dev && ln -s \"$1\" /dev/log && exec \"$0\"",
         TRUVO_BINARY, socket_path},
        env, board.dir / "cwd");
  };
  // No echotoss.log: error 53.
  ProcessResult r = run();
  if (r.exit_code != 0) {
    close(fd);
    GTEST_SKIP() << "no mount namespace here: " << r.err;
  }
  std::vector<std::string> lines = Received(fd);
  ASSERT_EQ(lines.size(), 1u);
  // "<PRI>date time truvo[pid]: text", facility user, priority error.
  EXPECT_TRUE(lines[0].starts_with("<11>")) << lines[0];
  const std::size_t ident = lines[0].find(" truvo[");
  ASSERT_NE(ident, std::string::npos) << lines[0];
  const std::size_t text = lines[0].find("]: ", ident);
  ASSERT_NE(text, std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].substr(text + 3),
            "error 53 (file not found), file C:\\PB\\echotoss.log, home directory C:\\PB\\");

  board.Toss("ONE\r\n");
  r = run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  EXPECT_TRUE(Received(fd).empty());
  close(fd);
}

}  // namespace
