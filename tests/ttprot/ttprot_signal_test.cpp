// The driver ended (SIGTERM, SIGHUP) while its transfer program does not end
// on the signal, as sz stuck writing to a line that takes nothing would not:
// the program is killed after a short grace and the driver ends, leaving no
// process behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "testkit/lrzsz_peer.h"
#include "testkit/testkit.h"

namespace {

TEST(TtprotSignal, ATransferProgramThatStaysIsKilledAfterTheGrace) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    testkit::TempDir dir;
    testkit::make_dirs(dir / "bin");
    testkit::make_dirs(dir / "bbs");
    // Found as sz along PATH: it ignores the signal, and so does its child.
    const std::string stand_in = dir / "bin/sz";
    testkit::write_file(stand_in, "#!/bin/sh\ntrap '' TERM HUP\necho started >&2\nsleep 1000\n");
    ASSERT_EQ(chmod(stand_in.c_str(), 0755), 0);
    testkit::write_file(dir / "bbs/gift.bin", "gift");
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    const std::string err = dir / "driver.err";
    const pid_t driver =
        lrzsz::start({testkit::bin("ttprot"), "1", "38400", "N", "ZU", "GIFT.BIN", ""}, dir / "bbs",
                     line[0], line[0], err, {"PATH=" + dir / "bin" + ":" + std::getenv("PATH")});
    close(line[0]);
    for (int i = 0; i < 500 && lrzsz::processes_in(dir.path()).size() < 3; ++i) usleep(20000);
    ASSERT_EQ(lrzsz::processes_in(dir.path()).size(), 3u) << testkit::read_file(err);

    const auto signalled = std::chrono::steady_clock::now();
    kill(driver, sig);
    EXPECT_EQ(lrzsz::wait(driver, 30), 1) << testkit::read_file(err);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    for (int i = 0; i < 200 && !lrzsz::processes_in(dir.path()).empty(); ++i) usleep(50000);
    EXPECT_TRUE(lrzsz::processes_in(dir.path()).empty());
    close(line[1]);
  }
}

}  // namespace
