// A chat with the log on and lines in both panes, ready for the sysop's
// transfer keys (Alt+T, Alt+Z): the dialogue's keys, the caller's real lrzsz
// taking over his end of the line for the transfer, and the way back to
// the chat.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace pwtest {

class Transfers : public Pagewave {
 protected:
  std::unique_ptr<DoorRun> run;

  std::string caller_dir() const { return dir / "caller"; }

  // The chat with the log on; TTPROT.EXE and the scripts along PATH unless
  // `path` says otherwise. The door is run by `wrapper` when one is given
  // (its arguments, then the door's own command line), with `env` added.
  void start(const std::string &path = "", const std::vector<std::string> &wrapper = {},
             const std::vector<std::string> &env = {});
  // A directory for PATH holding only links to the host programs `names`
  // (sh, sz, ...), so that nothing installed on the machine is found.
  std::string path_of(const std::string &name, const std::vector<std::string> &names) const;
  bool caller_sees(size_t from, const std::string &text) {
    return run->wait_caller_bytes(from, text);
  }
  bool sysop_sees(const std::string &text);
  // The dialogue's keys up to the start of the transfer; false when a prompt
  // did not come.
  bool dialogue(const char *hot_key, char direction, const std::string &name, char protocol);
  // Waits until the door runs its transfer program on the line: a caller's
  // program started before that would have its first bytes thrown away by
  // the door's questions, never seen by the transfer.
  void wait_door_child();
  // The caller's program on his end of the line until it ends.
  int caller_runs(const std::vector<std::string> &argv);
  // "Transfer completed!" (or the error), the key, and the chat again.
  void back_to_chat(size_t from, const std::string &outcome);
  std::string log() const { return testkit::read_file(door_file("CHAT.LOG")); }
  void finish_chat();
  // Alt+Z both ways with the scripts the door finds, `size` bytes each way:
  // "Gift File.bin" sent to the caller's rz, the caller's sz stored as
  // "Kept As.Bin", both names as typed in CHAT.LOG; then the chat ends.
  void alt_z_both_ways(size_t size);
};

}  // namespace pwtest
