// The caller record's start values, the status bar's two modes at their
// columns, and the time accounting (the clock itself is moved by the console
// tests under libfaketime).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/screen/cursor.h"
#include "door/screen/screen.h"
#include "door/screen/status_line.h"
#include "door/startup/door_info.h"
#include "door/startup/time_account.h"
#include "platform/console/video.h"

namespace {

// Each screen cell takes two bytes, the character and then its attribute, so a row is 160 bytes
// and only the even ones are read. Rows and columns count from 1: row 25, column 66 is byte 24 *
// 160 + 65 * 2 = 3970. The result keeps its blanks and is 80 characters long.
std::string row_text(int row) {
  std::string s;
  const uint8_t *mem = video_memory(screen_segment);
  for (int column = 1; column <= 80; ++column) {
    s += static_cast<char>(mem[(row - 1) * 160 + (column - 1) * 2]);
  }
  return s;
}

// The text found at a 1-based column of a row.
std::string at(int row, int column, size_t length) {
  // A length that runs past column 80 gives a shorter string, not text from the next row.
  return row_text(row).substr(static_cast<size_t>(column - 1), length);
}

class StatusLineTest : public ::testing::Test {
 protected:
  // door_info and status_line_mode are globals that outlive a test, so each test starts by setting
  // them again. The start time is the present moment, which is why the tests can expect 0 minutes
  // on and the whole limit left.
  void SetUp() override {
    setenv("DOOR_CONSOLE", "none", 1);
    video_set_adapter(VIDEO_ADAPTER_VGA);
    screen_init();
    door_info_reset();
    door_info.start_time = door_clock_now();
    status_line_mode = STATUS_LINE_FACTS;
  }
};

TEST(DoorInfoTest, StartValues) {
  door_info_reset();
  EXPECT_EQ(door_info.ansi_enabled, 1);
  EXPECT_EQ(door_info.time_limit, 60);
  EXPECT_EQ(door_info.node, 1);
  EXPECT_EQ(door_info.security_level, 0);
  EXPECT_EQ(door_info.baud_rate, 0);
  EXPECT_EQ(door_info.locked_rate, 0);
  EXPECT_EQ(door_info.com_port, 0);
  EXPECT_EQ(door_info.irq, 0);
  EXPECT_EQ(door_info.fossil, 0);
  EXPECT_EQ(door_info.error_correcting, 0);
  EXPECT_STREQ(door_info.user_name, "");
  EXPECT_STREQ(door_info.drop_directory, "");
  // Room for 80 characters and the terminating zero.
  EXPECT_EQ(sizeof door_info.bbs_name, 81u);
}

TEST_F(StatusLineTest, CallerFactsAtTheirColumns) {
  std::snprintf(door_info.user_name, DOOR_TEXT_SIZE, "%s", "Jane Q Caller");
  door_info.security_level = 110;
  door_info.baud_rate = 2400;
  door_info.fossil = 1;
  door_info.time_limit = 45;
  // The cursor is parked away from the bar so that the checks at the end can tell whether drawing
  // put it back.
  cursor_move(10, 20);
  status_line_draw();
  EXPECT_EQ(at(24, 1, 15), " Jane Q Caller ");
  EXPECT_EQ(at(24, 66, 15), "Time On  :   0 ");
  EXPECT_EQ(at(25, 2, 19), "Security Level: 110");
  EXPECT_EQ(at(25, 33, 15), "[HOME] For Help");
  EXPECT_EQ(at(25, 51, 9), " (2400F) ");  // first character at column 52
  EXPECT_EQ(at(25, 66, 15), "Time Left:  45 ");
  const uint8_t *mem = video_memory(screen_segment);
  // Rows 24 and 25 are cells 1840 to 1999, and the odd byte of each is its attribute. Blank cells
  // are checked too, so the bar must be coloured over its full width.
  for (int i = 23 * 80; i < 25 * 80; ++i) EXPECT_EQ(mem[i * 2 + 1], 0x70) << i;
  EXPECT_EQ(cursor_row(), 10);  // the cursor is back, and shown
  EXPECT_EQ(cursor_column(), 20);
  EXPECT_EQ(cursor_visible(), 1);
}

// The first two members are put into door_info; the column, counted from 1, and the text are what
// row 25 must then show.
struct SpeedCase {
  int32_t baud;
  int fossil;
  int column;
  const char *text;
};

class StatusSpeedTest : public StatusLineTest, public ::testing::WithParamInterface<SpeedCase> {};

// The expected columns follow 55 - length / 2 in whole numbers: 9 characters start at 51, 6 or 7
// at 52, and 5 at 53.
TEST_P(StatusSpeedTest, SpeedTextCentredOnColumn55) {
  const SpeedCase &c = GetParam();
  door_info.baud_rate = c.baud;
  door_info.fossil = static_cast<int16_t>(c.fossil);
  status_line_draw();
  const std::string text = c.text;
  EXPECT_EQ(at(25, c.column, text.size()), text);
  // The blanks on both sides catch a text that is longer than expected, such as a stray F or
  // bracket.
  EXPECT_EQ(at(25, c.column - 1, 1), " ");
  EXPECT_EQ(at(25, c.column + static_cast<int>(text.size()), 1), " ");
}

// Speed 0 reads LOCAL with or without a FOSSIL driver; the F appears only beside a real speed.
INSTANTIATE_TEST_SUITE_P(
    Speeds, StatusSpeedTest,
    ::testing::Values(SpeedCase{2400, 1, 52, "(2400F)"}, SpeedCase{0, 0, 52, "(LOCAL)"},
                      SpeedCase{0, 1, 52, "(LOCAL)"}, SpeedCase{2400, 0, 52, "(2400)"},
                      SpeedCase{300, 0, 53, "(300)"}, SpeedCase{115200, 1, 51, "(115200F)"},
                      SpeedCase{38400, 0, 52, "(38400)"}),
    [](const ::testing::TestParamInfo<SpeedCase> &i) {
      // Test names must be unique, and two speeds occur twice, so the suffix tells those pairs
      // apart.
      return "bps" + std::to_string(i.param.baud) + (i.param.fossil != 0 ? "_fossil" : "");
    });

TEST_F(StatusLineTest, TimeLeftRightAlignedAndNegative) {
  struct {
    int limit;
    const char *text;
  } const cases[] = {{60, "Time Left:  60"},  {5, "Time Left:   5"},   {-5, "Time Left:  -5"},
                     {-42, "Time Left: -42"}, {999, "Time Left: 999"}, {-1000, "Time Left: -1000"}};
  for (const auto &c : cases) {
    door_info.time_limit = static_cast<int16_t>(c.limit);
    status_line_draw();
    const std::string text = c.text;
    // Only 15 cells remain from column 66 to the edge. "Time Left: -1000" has 16 characters, so
    // its last digit is cut and 15 are compared.
    EXPECT_EQ(at(25, 66, std::min<size_t>(text.size(), 15)), text.substr(0, 15)) << c.limit;
    EXPECT_EQ(door_time_left(), c.limit);
  }
}

TEST_F(StatusLineTest, HotKeyHelpMode) {
  std::snprintf(door_info.user_name, DOOR_TEXT_SIZE, "%s", "Nobody Shown");
  status_line_mode = STATUS_LINE_HELP;
  status_line_draw();
  // String positions count from 0, so position 29 is column 30. Whole rows are compared, so
  // anything left over from the other mode fails the test.
  std::string row24(80, ' ');
  row24.replace(1, 19, "[F6] Take 5 Minutes");
  row24.replace(29, 21, "[ALT]+[D] Drop To DOS");
  row24.replace(64, 14, "[F9] Quit Door");
  std::string row25(80, ' ');
  row25.replace(1, 19, "[F7] Give 5 Minutes");
  row25.replace(29, 15, "[F10] Chat Mode");
  EXPECT_EQ(row_text(24), row24);  // the caller's name is gone
  EXPECT_EQ(row_text(25), row25);
  status_line_mode = STATUS_LINE_FACTS;
  status_line_draw();
  EXPECT_EQ(at(24, 2, 12), "Nobody Shown");
}

TEST_F(StatusLineTest, TimeOnCountsWholeMinutesAcrossMidnight) {
  const DoorClock now = door_clock_now();
  const long now_s = now.hour * 3600L + now.minute * 60L + now.second;
  for (const long minutes_ago : {0L, 1L, 59L, 61L, 23 * 60L + 59}) {
    // With the clock at 00:10:00, 61 minutes ago gives 600 - 3660 - 1 = -3061. Adding a day makes
    // 83339, which is 23:08:59.
    long start = now_s - minutes_ago * 60 - 1;  // a second more: whole minutes, truncated
    if (start < 0) start += 86400;              // the start was yesterday: midnight lies between
    door_info.start_time =
        DoorClock{static_cast<int16_t>(start / 3600), static_cast<int16_t>(start / 60 % 60),
                  static_cast<int16_t>(start % 60)};
    const int on = door_time_on();
    // The clock may pass a second boundary between the two readings.
    EXPECT_TRUE(on == minutes_ago || on == minutes_ago + 1) << minutes_ago << " -> " << on;
  }
}

}  // namespace
