// The sample SEND.BAT and RECEIVE.BAT as the pager runs them: the shell with
// the script's path as its argument, F, P and B in its environment, the
// caller's line as standard input and output and the caller's real lrzsz on
// the other end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/lrzsz_peer.h"
#include "testkit/testkit.h"

namespace {

using testkit::read_file;
using testkit::write_file;

const std::string SAMPLES = std::string(SUITE_SOURCE_DIR) + "/pagewave/samples/";

class SampleScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::make_dirs(bbs());
    testkit::make_dirs(caller());
  }
  std::string bbs() const { return dir_ / "bbs"; }
  std::string caller() const { return dir_ / "caller"; }

  // The script and the caller's program on a socketpair: both exit codes.
  std::pair<int, int> run(const char *script, const std::string &typed,
                          const std::vector<std::string> &caller_argv) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return {-1, -1};
    const pid_t shell = lrzsz::start({"/bin/sh", SAMPLES + script}, bbs(), sv[0], sv[0],
                                     dir_ / "script.err", {"F=" + typed, "P=1", "B=38400"});
    const pid_t peer = lrzsz::start(caller_argv, caller(), sv[1], sv[1], dir_ / "caller.err");
    close(sv[0]);
    close(sv[1]);
    const int shell_code = lrzsz::wait(shell);
    return {shell_code, lrzsz::wait(peer)};
  }

  std::vector<std::string> bbs_entries() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(bbs())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testkit::TempDir dir_;
};

TEST_F(SampleScriptTest, SendBatSendsTheFileAsTyped) {
  const std::string bytes = lrzsz::pattern((1u << 20) + 3);
  write_file(bbs() + "/Gift File.bin", bytes);
  const auto [shell, peer] = run("send.bat", "Gift File.bin", {"rz", "-b"});
  EXPECT_EQ(shell, 0) << read_file(dir_ / "script.err");
  EXPECT_EQ(peer, 0);
  EXPECT_EQ(read_file(caller() + "/Gift File.bin"), bytes);
}

TEST_F(SampleScriptTest, ReceiveBatStoresUnderTheNameTypedAndNeverReplaces) {
  const std::string bytes = lrzsz::pattern((1u << 20) + 3);
  write_file(caller() + "/upload.bin", bytes);
  auto [shell, peer] = run("receive.bat", "Kept As.BIN", {"sz", "-b", "upload.bin"});
  EXPECT_EQ(shell, 0) << read_file(dir_ / "script.err");
  EXPECT_EQ(peer, 0);
  EXPECT_EQ(read_file(bbs() + "/Kept As.BIN"), bytes);
  EXPECT_EQ(bbs_entries(), std::vector<std::string>{"Kept As.BIN"});

  // The same name again: refused, the caller's program told to stop.
  write_file(caller() + "/upload.bin", "another");
  std::tie(shell, peer) = run("receive.bat", "Kept As.BIN", {"sz", "-b", "upload.bin"});
  EXPECT_EQ(shell, 1);
  EXPECT_NE(peer, 0);
  EXPECT_NE(read_file(dir_ / "script.err").find("Kept As.BIN already exists"), std::string::npos);
  EXPECT_EQ(read_file(bbs() + "/Kept As.BIN"), bytes);
  EXPECT_EQ(bbs_entries(), std::vector<std::string>{"Kept As.BIN"});
}

}  // namespace
