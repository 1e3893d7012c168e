// The page dialogue: the caller's answer, the reason line, the alert with its
// spinner and chime, the sysop breaking in, PAGE.LOG and the twit rule.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::DoorRun;
using pwtest::faketime;
using pwtest::Pagewave;

// Plays both ends of a page, the caller's line and the sysop's keyboard, and follows it from the
// prompt through the reason and the alert to the chat or the farewell. The tests wait for the text
// of one stage before sending the key for the next, because the same key means different things at
// different stages. Log files are examined after the door has exited. The twit tests prepare
// TWIT.DAT between runs and use page_and_decline to go through a page without a chat.
constexpr const char *FAREWELL =
    "\x1b[0;1;33;40m\n\rReturning you to \x1b[0;1;36;40mSample TriBBS\n\r";
constexpr const char *NOT_AVAILABLE = "\n\r\n\rSorry, but the sysop isn't availible for chat.\n\r";
// Keeps tests that use the real clock independent of the hour at which they run.
constexpr const char *ANYTIME = "/P:08:00,08:00";  // an end equal to its start: all day

// The dots after the name on the sysop's screen, which mirrors the caller's
// (the caller's emulator here takes ESC [s as a margin setting).
size_t dots_after_paging(const DoorRun &run) {
  for (int row = 1; row <= 23; ++row) {
    const std::string text = run.sysop_row(row);
    const size_t at = text.find("Paging the sysop for you, Carol");
    if (at == std::string::npos) continue;
    // "Paging the sysop for you, Carol" is 31 characters long, so the rest begins right after the
    // name.
    const std::string rest = text.substr(at + 31);
    // The index of the first character that is no dot equals the number of dots before it; when
    // dots fill the rest, its length is the count.
    return rest.find_first_not_of('.') == std::string::npos ? rest.size()
                                                            : rest.find_first_not_of('.');
  }
  // Zero also means that the line is not on the screen yet, which lets a caller poll this
  // function.
  return 0;
}

// A finished cycle puts the cursor back with ESC [u and writes a dot there. Spinner signs written
// after the same sequence are not counted, since the dot is part of the pattern.
size_t spinner_dots(const std::string &sent) {
  size_t n = 0;
  for (size_t at = sent.find("\x1b[u."); at != std::string::npos;
       at = sent.find("\x1b[u.", at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(Pagewave, ATerminalWithoutAnsiIsSentBack) {
  DoorRun run(program, {config, ANYTIME}, {}, false);
  EXPECT_EQ(run.console->wait_exit(), 0);
  run.caller.wait_closed();
  EXPECT_NE(run.caller.bytes().find("\n\rSorry, but this program requires an ANSI capable terminal "
                                    "program!\n\r\n\rReturning you to Sample TriBBS"),
            std::string::npos)
      << run.caller.bytes();
  // The refusal comes in place of the prompt, even though the paging hours are open.
  EXPECT_EQ(run.caller.bytes().find("Page the sysop"), std::string::npos);
}

TEST_F(Pagewave, YesOrEnterAsksTheReasonAndEscapeThereEndsAtOnce) {
  for (const char *answer : {"Y", "y", "\r"}) {
    DoorRun run(program, {config, ANYTIME}, {});
    ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
    run.caller.send(answer);
    // The cursor is saved before the 60 blanks of the input field and restored after them, so
    // typing starts at the field's left edge.
    ASSERT_TRUE(run.caller.wait_for("\x1b[0;1;37;40m\n\rReason for paging? \x1b[0;1;33;44m\x1b[s" +
                                    std::string(60, ' ') + "\x1b[0m\x1b[u\x1b[0;1;33;44m"))
        << answer;
    // The backspace must rub out the b on the caller's screen: it is echoed as back, blank, back,
    // and then c takes the free place.
    run.caller.send("ab\bc\x1b");
    EXPECT_EQ(run.console->wait_exit(), 0);
    run.caller.wait_closed();
    const std::string sent = run.caller.bytes();
    EXPECT_NE(sent.find("ab\b \bc"), std::string::npos);
    // Esc at the reason skips the farewell, unlike Esc at the page prompt, which counts as a no.
    EXPECT_EQ(sent.find("Returning you to"), std::string::npos) << "no farewell";
    EXPECT_FALSE(testkit::file_exists(door_file("PAGE.LOG")));
  }
}

TEST_F(Pagewave, AnyOtherAnswerEndsAfterTheFarewell) {
  // Esc and an unknown letter are treated like n; the loop starts a fresh door for each answer.
  for (const char *answer : {"n", "N", "x", "\x1b"}) {
    DoorRun run(program, {config, ANYTIME}, {});
    ASSERT_TRUE(
        run.caller.wait_for("\x1b[0;1;37;40m\n\rPage the sysop (\x1b[0;1;33;40mY"
                            "\x1b[0;1;37;40m/\x1b[0;1;33;40mn\x1b[0;1;37;40m)"))
        << run.console->errors();
    run.caller.send(answer);
    EXPECT_EQ(run.console->wait_exit(), 0);
    run.caller.wait_closed();
    const std::string sent = run.caller.bytes();
    EXPECT_EQ(sent.find("Reason for paging"), std::string::npos) << answer;
    EXPECT_NE(sent.find(FAREWELL), std::string::npos) << answer;
  }
  EXPECT_FALSE(testkit::file_exists(door_file("PAGE.LOG")));
}

TEST_F(Pagewave, TwentyUnansweredCyclesLeaveTwentyDotsAndOnePageLogEntry) {
  // The clock runs five times as fast: the twenty cycles take about 18 s of
  // it and stay inside the minute.
  DoorRun run(program, {config, ANYTIME}, faketime("2026-03-07 09:05:00", 5));
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send("Y");
  ASSERT_TRUE(run.caller.wait_for("Reason for paging? "));
  run.caller.send("I need help\r");
  // Read before the exit routine clears the console.
  EXPECT_TRUE(run.console->wait_for([&] { return dots_after_paging(run) == 20; }))
      << run.sysop_row(3);
  EXPECT_TRUE(run.caller.wait_for(FAREWELL));
  EXPECT_EQ(run.console->wait_exit(), 0);
  run.caller.wait_closed();
  // Counted again in the caller's bytes, because the check above read the sysop's mirrored screen.
  EXPECT_EQ(spinner_dots(run.caller.bytes()), 20u);
  EXPECT_EQ(run.console->bells(), 20) << "one chime a cycle";
  const std::string sent = run.caller.bytes();
  const size_t paging = sent.find("Paging the sysop for you, ");
  ASSERT_NE(paging, std::string::npos);
  // The search starts at the paging line and ties the refusal to a dot: after it come only the
  // colour change and the text.
  EXPECT_NE(sent.find(std::string("\x1b[u.\x1b[0;1;37;40m") + NOT_AVAILABLE, paging),
            std::string::npos);
  // The hour is padded to two places, hence two blanks before 9:05am. The entry bears the minute
  // of the page, which the accelerated clock must not leave.
  EXPECT_EQ(testkit::read_file(door_file("PAGE.LOG")),
            pwtest::dos_text(std::string(50, '*') +
                             "\r\nCarol Stone paged you at  9:05am on 03/07/2026.\r\n"
                             "Reason for paging...I need help\r\n"));
  // No chat was opened, so there is nothing to log for one.
  EXPECT_FALSE(testkit::file_exists(door_file("CHAT.LOG")));
}

TEST_F(Pagewave, ASysopKeyDuringTheAlertOpensTheChatWithTheVipChime) {
  // At 20:00 the hours are closed, so the prompt in this test depends on the VIP list, as does the
  // longer chime.
  testkit::write_file(door_file("VIP.TXT"), "Carol Stone\r\n");
  DoorRun run(program, {config, "/P:08:00,17:00"}, faketime("2026-03-07 20:00:00"));
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send("\r");
  ASSERT_TRUE(run.caller.wait_for("Reason for paging? "));
  // An empty reason is accepted and still starts the alert.
  run.caller.send("\r");
  ASSERT_TRUE(run.caller.wait_for("Paging the sysop for you, "));
  run.sysop("\x1b[A");  // an extended key, dropped whole
  ASSERT_TRUE(run.wait_chat()) << run.caller_row(20);
  const size_t dots = spinner_dots(run.caller.bytes());
  EXPECT_GE(dots, 1u);
  // Ties the bells to the cycles seen, as the moment of the key is not fixed: one dot means 7
  // bells, two mean 14. An ordinary caller gets one a cycle.
  EXPECT_EQ(run.console->bells(), static_cast<int>(7 * dots)) << "seven tones a cycle";
  // The key that breaks in is used up by opening the chat and must not show as typed text.
  EXPECT_TRUE(run.wait_both(2, 2, " ", " ")) << "no key reached the sysop's pane";
  run.sysop("\x1b");
  EXPECT_EQ(run.console->wait_exit(), 0);
  // A page that the sysop answers leaves no entry; the log is for unanswered ones.
  EXPECT_FALSE(testkit::file_exists(door_file("PAGE.LOG")));
}

TEST_F(Pagewave, ASysopKeyAtThePagePromptOpensTheChat) {
  DoorRun run(program, {config, ANYTIME}, {});
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  // A printable key from the sysop is enough here; the caller is never asked for a reason.
  run.sysop("q");
  ASSERT_TRUE(run.wait_chat());
  EXPECT_EQ(run.caller.bytes().find("Reason for paging"), std::string::npos);
  run.sysop("\x1b");
  // Leaving the chat leads to the same farewell as a declined page.
  EXPECT_TRUE(run.caller.wait_for(FAREWELL));
  EXPECT_EQ(run.console->wait_exit(), 0);
}

TEST_F(Pagewave, ALostCallerEndsThePagePrompt) {
  DoorRun run(program, {config, ANYTIME}, {});
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  // The door must notice the lost line while it waits for an answer, and end normally instead of
  // waiting on.
  run.caller.hang_up();
  EXPECT_EQ(run.console->wait_exit(), 0);
}

TEST_F(Pagewave, ASilentCallerAtThePagePromptMeetsTheInactivityLimit) {
  // The clock jumps ahead by two minutes at a time once the prompt stands:
  // three idle periods end the door.
  const std::string offset = dir / "clock-offset";
  // Written before the start so that the door begins at the real time; libfaketime takes its
  // offset from this file.
  testkit::write_file(offset, "+0");
  // Without FAKETIME_NO_CACHE the library would keep an old offset for a while and miss the jumps.
  // The sanitizer option is needed because the preloaded library comes ahead of the ASan runtime.
  DoorRun run(program, {config, ANYTIME},
              {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME_TIMESTAMP_FILE=" + offset,
               "FAKETIME_NO_CACHE=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  const std::string expired = "Keyboard input time has expired!";
  const auto ended = [&] { return run.caller.bytes().find(expired) != std::string::npos; };
  // Offsets count from the real time, not from the last jump: +120, +240 and so on up to +720
  // seconds. The loop stops early once the message is there.
  for (int minutes = 2; minutes <= 12 && !ended(); minutes += 2) {
    testkit::write_file(offset, std::string(1, '+').append(std::to_string(minutes * 60)));
    // Gives the door time to see each jump before the next; bigger leaps could merge several idle
    // periods into one.
    for (int i = 0; i < 50 && !ended(); ++i) run.caller.pump(20);
  }
  EXPECT_EQ(run.console->wait_exit(), 0);
  run.caller.wait_closed();
  EXPECT_NE(run.caller.bytes().find(expired), std::string::npos);
  // Running out of time ends the door without an apology line right after the message.
  EXPECT_EQ(run.caller.bytes().find("time has expired!\n\rSorry"), std::string::npos);
}

TEST_F(Pagewave, AtALocalLogonTheFirstKeyOpensTheChat) {
  ptytest::PtyOptions o;
  o.env = {"DOOR_COM1=/dev/null"};
  // LOCAL stands where the IRQ would, and the one console serves as both the caller's and the
  // sysop's screen and keyboard.
  ptytest::PtyConsole door(program, {config, "LOCAL", ANYTIME}, o);
  const auto on_screen = [&](const std::string &text) {
    return door.wait_for([&] {
      for (int row = 1; row <= 23; ++row) {
        if (door.text(row, 1, 80).find(text) != std::string::npos) return true;
      }
      return false;
    });
  };
  ASSERT_TRUE(on_screen("Please enter your name: "));
  door.type("Sam Local\r");
  ASSERT_TRUE(on_screen("Page the sysop (Y/n)"));
  // At a local logon this key counts as the sysop's, so y opens the chat and does not lead to the
  // reason line.
  door.type("y");
  ASSERT_TRUE(door.wait_screen(20, 17, "Chat time"));
  // The name typed at the logon heads the caller's pane, its first letter in column 6 after the
  // frame and arrow.
  ASSERT_TRUE(door.wait_for([&] { return door.text(10, 6, 9) == "Sam Local"; }));
  door.type("\x1b");
  EXPECT_EQ(door.wait_exit(), 0);
}

// --- The twit rule ------------------------------------------------------

std::string twit_record(const std::string &name) {
  std::string r = name;
  // A record is 81 bytes, the name filled up with NULs: "Carol Stone" takes 11 bytes and 70 NULs.
  r.resize(81, '\0');
  return r;
}

class PagewaveTwit : public Pagewave {
 protected:
  // A page that the caller declines; true when the prompt was offered.
  bool page_and_decline(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args{config, ANYTIME, "/TWIT"};
    args.insert(args.end(), extra.begin(), extra.end());
    DoorRun run(program, args, {});
    const bool offered = run.caller.wait_for("Page the sysop (");
    // A refused caller has no prompt to answer; both ways end in the farewell awaited next.
    if (offered) run.caller.send("n");
    EXPECT_TRUE(run.caller.wait_for("Returning you to ")) << run.console->errors();
    EXPECT_EQ(run.console->wait_exit(), 0);
    return offered;
  }
  void date_back(const std::string &path, int days) {
    // Goes back in whole days of 86400 seconds. Call it after writing the file, since a write sets
    // the time to now again.
    const time_t when = std::time(nullptr) - days * 86400L;
    const utimbuf t{when, when};
    ASSERT_EQ(utime(path.c_str(), &t), 0);
  }
};

TEST_F(PagewaveTwit, OnePageADayThenTheFileStartsAfresh) {
  const std::string twit = door_file("TWIT.DAT");
  // Being offered the prompt uses up the day's page, even though the caller then says no.
  EXPECT_TRUE(page_and_decline());
  EXPECT_EQ(testkit::read_file(twit), twit_record("Carol Stone"));
  EXPECT_FALSE(page_and_decline()) << "the same day";
  EXPECT_EQ(testkit::read_file(twit), twit_record("Carol Stone"));

  // Yesterday's file holds other callers: today starts with Carol alone.
  testkit::write_file(twit, twit_record("Pat Smith") + twit_record("CAROL STONE"));
  date_back(twit, 1);
  // The old file lists Carol too, in capitals, so the prompt shows that its age was checked before
  // its names.
  EXPECT_TRUE(page_and_decline());
  EXPECT_EQ(testkit::read_file(twit), twit_record("Carol Stone"));
}

TEST_F(PagewaveTwit, TodaysFileIsSearchedAndAppended) {
  const std::string twit = door_file("TWIT.DAT");
  // Names compare in any case of A-Z; a torn record at the end is completed.
  testkit::write_file(twit, twit_record("Pat Smith") + "Dave");
  EXPECT_TRUE(page_and_decline());
  // The four bytes of "Dave" are filled up to 81, so Carol's record starts at a record boundary,
  // byte 162.
  EXPECT_EQ(testkit::read_file(twit),
            twit_record("Pat Smith") + twit_record("Dave") + twit_record("Carol Stone"));
  testkit::write_file(twit, twit_record("Pat Smith") + twit_record("cAROL sTONE"));
  EXPECT_FALSE(page_and_decline());
}

TEST_F(PagewaveTwit, AVipIsNeverLookedUpAndWithoutTheOptionNobodyIs) {
  testkit::write_file(door_file("VIP.TXT"), "carol stone\n");
  EXPECT_TRUE(page_and_decline());
  // The second page on the same day would be refused to anyone else under /TWIT.
  EXPECT_TRUE(page_and_decline());
  EXPECT_FALSE(testkit::file_exists(door_file("TWIT.DAT")));
  std::remove(door_file("VIP.TXT").c_str());
  testkit::write_file(door_file("TWIT.DAT"), twit_record("Carol Stone"));
  // Started directly because page_and_decline adds /TWIT itself. Carol's record is in today's file
  // and the VIP list is gone, so only the absent option lets her page.
  DoorRun run(program, {config, ANYTIME}, {});
  EXPECT_TRUE(run.caller.wait_for("Page the sysop (")) << "no /TWIT";
  run.caller.send("n");
  EXPECT_EQ(run.console->wait_exit(), 0);
}

TEST_F(PagewaveTwit, AFileHeldByAnotherNodeIsNeitherReadNorWrittenThrough) {
  const std::string twit = door_file("TWIT.DAT");
  testkit::write_file(twit, twit_record("Carol Stone"));
  const int held = ::open(twit.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // flock belongs to the open file, so this lock holds off the door's own open of it. A read-only
  // descriptor is enough for an exclusive lock.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // After waiting its while for the other node the caller is let through.
  EXPECT_TRUE(page_and_decline());
  ::close(held);
  // Had the file been read, Carol would have been refused; had it been written, a second record
  // would follow the first.
  EXPECT_EQ(testkit::read_file(twit), twit_record("Carol Stone"));
}

}  // namespace
