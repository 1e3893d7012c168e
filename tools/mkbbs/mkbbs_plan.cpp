// The deterministic plan of a sample BBS: who the users are, which messages
// each conference holds, which files each area lists, who is on each node.
// Everything comes from the seed and the options' moment.
#include <cstdio>
#include <ctime>
#include <set>
#include <string>

#include "mkbbs.h"

// This is the SplitMix64 step: the state moves on by a fixed odd constant, wrapping at 64 bits,
// and the shifts and multiplications scramble a copy of it. The state is all there is to the
// generator, so equal seeds give equal sequences, and a seed of 0 works like the others.
uint64_t MkbbsRng::next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The result lies in 0 to n-1. For n = 0 nothing is drawn, so the sequence does not move on.
uint32_t MkbbsRng::below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }

namespace {

const char *const FIRST[] = {
    "James",   "Mary",   "Robert",  "Linda",    "Michael", "Barbara", "William", "Susan",
    "David",   "Karen",  "Richard", "Nancy",    "Joseph",  "Lisa",    "Thomas",  "Betty",
    "Charles", "Helen",  "Daniel",  "Sandra",   "Mark",    "Donna",   "Paul",    "Ruth",
    "Steven",  "Sharon", "Kevin",   "Michelle", "Brian",   "Laura",   "George",  "Sarah",
    "Edward",  "Kim",    "Ronald",  "Deborah",  "Kenneth", "Jessica", "Jason",   "Cynthia"};
const char *const LAST[] = {
    "Smith",    "Johnson", "Williams", "Brown",  "Jones",    "Miller",   "Davis",    "Wilson",
    "Anderson", "Taylor",  "Thomas",   "Moore",  "Jackson",  "Martin",   "Lee",      "Thompson",
    "White",    "Harris",  "Clark",    "Lewis",  "Robinson", "Walker",   "Young",    "Allen",
    "King",     "Wright",  "Scott",    "Torres", "Nguyen",   "Hill",     "Flores",   "Green",
    "Adams",    "Nelson",  "Baker",    "Hall",   "Rivera",   "Campbell", "Mitchell", "Carter"};
const char *const HANDLES[] = {"Wolf",  "Raven", "Blue",  "Modem", "Byte",  "Pixel",
                               "Ghost", "Storm", "Comet", "Echo",  "Turbo", "Zephyr"};
const char *const PLACES[] = {"Springfield, IL", "Dayton, OH", "Tulsa, OK",
                              "Fresno, CA",      "Albany, NY", "Boise, ID",
                              "Macon, GA",       "Duluth, MN", "Provo, UT"};
const char *const WORDS[] = {
    "the",    "modem", "board",  "sysop", "file", "upload", "message", "door",   "game",   "night",
    "called", "again", "baud",   "line",  "busy", "echo",   "netmail", "new",    "thanks", "for",
    "all",    "of",    "your",   "help",  "with", "setup",  "and",     "config", "works",  "fine",
    "now",    "after", "reboot", "just",  "like", "before", "we",      "should", "meet",   "soon"};
const char *const SUBJECTS[] = {"Hello all",      "New files", "Door games",
                                "Modem settings", "Meeting",   "Re: Hello all",
                                "Question",       "Thanks",    "Weekend plans"};
const char *const TOPICS[] = {"Utilities",     "Games",    "Text files",
                              "Door programs", "Graphics", "Communications"};
const char *const FILE_PREFIXES[] = {"UTIL", "GAME", "TEXT", "DOOR", "ARTS", "COMM", "EDIT"};
const char *const DESCRIPTIONS[] = {
    "Handy disk utility for DOS", "Shareware arcade game", "Collected BBS lists",
    "Trade wars style door",      "ANSI art pack",         "Terminal program, v2",
    "Small text editor"};

// The list's length comes from its type, so a table can grow without a count to update. A changed
// length does change what the same seed picks.
template <typename T, size_t N>
const char *pick(MkbbsRng &rng, T (&list)[N]) {
  return list[rng.below(static_cast<uint32_t>(N))];
}

// Keeps the last two digits, with a leading zero: 7 gives "07" and 103 gives "03".
std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

PlannedUser fixed_user(const char *name, const char *alias, std::string birthday,
                       uint16_t security) {
  PlannedUser u;
  u.name = name;
  u.alias = alias;
  u.birthday = std::move(birthday);
  u.location = "Springfield, IL";
  u.phone = "217-555-0100";
  u.security = security;
  u.flags = 0x01;
  return u;
}

// The first four users are fixed and their positions matter: the node list refers to users 2 and 4
// by number, and the text files take their caller and VIP names by index. This is why the options
// demand at least four users. Names and aliases share one set, so a generated name cannot repeat
// either.
void plan_users(MkbbsPlan &p, MkbbsRng &rng) {
  const MkbbsOptions &o = p.options;
  std::set<std::string> taken;
  // The sysop, the caller on node 1 (whose birthday is today and who has
  // just answered the questionnaire), a name holding "at", and a caller
  // known on node 2 only by alias.
  p.users.push_back(fixed_user(MKBBS_SYSOP, "Sysop", "07/04/62", 255));
  p.users.push_back(
      fixed_user("Carol Stone", "Pebbles", two(o.month) + "/" + two(o.day) + "/71", 50));
  p.users.push_back(fixed_user("Pat Smith", "", "11/30/80", 20));
  p.users.push_back(fixed_user("Dave Brooks", "Night Owl", "02/29/76", 30));
  for (const PlannedUser &u : p.users) {
    taken.insert(u.name);
    if (!u.alias.empty()) taken.insert(u.alias);
  }
  // A clash that survives the middle initial draws a fresh name and adds nobody. The loop can
  // still finish: 40 first and 40 last names give 1600 plain names and 41600 with an initial, more
  // than the 30000 users allowed.
  while (p.users.size() < o.users) {
    PlannedUser u;
    const std::string first = pick(rng, FIRST);
    const std::string last = pick(rng, LAST);
    u.name = first;
    u.name += ' ';
    u.name += last;
    if (taken.count(u.name) != 0) {
      u.name = first;
      u.name += ' ';
      u.name += static_cast<char>('A' + rng.below(26));
      u.name += ". ";
      u.name += last;
    }
    if (taken.count(u.name) != 0) continue;
    taken.insert(u.name);
    // The number this user will have, counted from 1. As it ends the alias, two users with the
    // same handle still differ, such as Wolf17 and Wolf23.
    const uint32_t number = static_cast<uint32_t>(p.users.size()) + 1;
    if (rng.below(2) == 0) {
      u.alias = std::string(pick(rng, HANDLES)) + std::to_string(number);
      taken.insert(u.alias);
    }
    // Days stop at 28 so that each month gets a valid date; years run from 40 to 99.
    u.birthday = two(1 + static_cast<int>(rng.below(12))) + "/" +
                 two(1 + static_cast<int>(rng.below(28))) + "/" +
                 two(40 + static_cast<int>(rng.below(60)));
    u.location = pick(rng, PLACES);
    u.phone =
        std::to_string(200 + rng.below(800)) + "-555-" + std::to_string(1000 + rng.below(9000));
    // Gives 10, 20, 30, 40 or 50, so generated users stay below the level of 100 that
    // mkbbs_write_users tests for USERS.SPF.
    u.security = static_cast<uint16_t>(10 + 10 * rng.below(5));
    u.flags = static_cast<uint8_t>(rng.below(256));
    p.users.push_back(std::move(u));
  }
}

// Adds words until the wanted length is reached, which can overshoot, then cuts at `high`. With
// both limits at 72, a line of 71 plus " netmail" is 79 long and is cut to 72. The cut may fall
// just after a space, so trailing blanks are trimmed as well.
std::string text_line(MkbbsRng &rng, size_t low, size_t high) {
  const size_t want = low + rng.below(static_cast<uint32_t>(high - low + 1));
  std::string line;
  while (line.size() < want) {
    if (!line.empty()) line += ' ';
    line += pick(rng, WORDS);
  }
  if (line.size() > high) line.resize(high);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // The words are all lower case, so clearing bit 0x20 capitalises the first letter.
  if (!line.empty()) line[0] = static_cast<char>(line[0] & ~0x20);
  return line;
}

std::string message_text(MkbbsRng &rng, bool long_lines) {
  const uint32_t lines = 3 + rng.below(8);
  std::string text;
  for (uint32_t i = 0; i < lines; ++i) {
    // The separator goes in before the line is chosen, so skipping a line leaves two carriage
    // returns in a row, which is the empty line.
    if (i != 0) text += '\r';
    const bool long_one = long_lines && (i % 2 == 0);
    if (!long_one && i != 0 && rng.below(5) == 0) continue;  // an empty line
    text += long_one ? text_line(rng, 80, 230) : text_line(rng, 20, 72);
  }
  if (rng.below(2) == 0) text += '\r';
  return text;
}

// Needs the finished user list and p.now. While making messages it also counts each sender's posts
// and each addressee's mail, so the user files written from the plan agree with the messages.
void plan_messages(MkbbsPlan &p, MkbbsRng &rng) {
  const MkbbsOptions &o = p.options;
  const auto users = static_cast<uint32_t>(p.users.size());
  p.conferences.resize(o.conferences);
  for (uint32_t c = 0; c < o.conferences; ++c) {
    PlannedConference &conf = p.conferences[c];
    conf.addressed.assign(users, 0);
    int32_t number = 0;
    for (uint32_t i = 0; i < o.messages; ++i) {
      PlannedMessage m;
      // Three times in four the number goes up by 1, otherwise by 2 to 4, which leaves gaps as if
      // messages had been deleted. Numbers always rise within a conference.
      number += 1 + (rng.below(4) == 0 ? static_cast<int32_t>(rng.below(3)) + 1 : 0);
      m.number = number;
      m.from = 1 + rng.below(users);
      // Users count from 1, so 0 is free to mean that no single user is addressed. That is the
      // case for about one message in five.
      m.to = rng.below(5) == 0 ? 0 : 1 + rng.below(users);
      m.subject = pick(rng, SUBJECTS);
      // Messages are five hours apart, oldest first: with 12 of them the first is 60 hours before
      // p.now and the last 5 hours before it.
      m.date_time = mkbbs_date_time(p.now - static_cast<long long>(o.messages - i) * 5 * 3600);
      m.long_lines = i % 3 == 1;
      m.text = message_text(rng, m.long_lines);
      p.users[m.from - 1].posted++;
      // The count stops at 32767 because mkbbs_write_users stores it as a signed 16-bit number.
      if (m.to != 0 && conf.addressed[m.to - 1] < 32767) conf.addressed[m.to - 1]++;
      conf.messages.push_back(std::move(m));
      ++p.message_total;
    }
  }
}

void plan_file_areas(MkbbsPlan &p, MkbbsRng &rng) {
  const MkbbsOptions &o = p.options;
  for (uint32_t a = 1; a <= o.areas; ++a) {
    PlannedArea area;
    area.name = "Area " + std::to_string(a) + " - " + pick(rng, TOPICS);
    // The last two digits come first and the hundreds follow: area 7 gives AREA07 and area 123
    // gives AREA231. Up to 999 the names stay unique and within the eight characters of a DOS
    // name.
    area.directory_name =
        "AREA" + two(static_cast<int>(a % 100)) + (a >= 100 ? std::to_string(a / 100) : "");
    for (uint32_t i = 0; i < o.files; ++i) {
      PlannedFile f;
      char name[16];
      // The number alone makes names unique within an area, whatever prefix is drawn, and four
      // digits keep the name in 8.3 form.
      std::snprintf(name, sizeof name, "%s%04u.ZIP", pick(rng, FILE_PREFIXES), (i + 1) % 10000);
      f.name = name;
      f.size = rng.below(8) == 0 ? 100000 + rng.below(400000) : 100 + rng.below(60000);
      f.listed_size = f.size;
      f.listed = true;
      f.present = true;
      f.description = pick(rng, DESCRIPTIONS);
      f.mtime = p.now - static_cast<long long>(i + 1) * 86400;
      // The cases a size fixer meets: wrong sizes, a size word that is not
      // a number, an empty file, a file not listed, a listed file missing.
      if (i % 4 == 1) f.listed_size = f.size > 500 ? f.size - 1 - rng.below(400) : f.size + 17;
      // The special cases go by position, so an area with few files lacks the later ones; all of
      // them need at least seven files.
      if (i == 2) {
        f.size = 12345;
        f.listed_size = 0;
        f.size_text = "12,345";
      }
      if (i == 3) f.size = f.listed_size = 0;
      if (i == 5) f.listed = false;
      if (i == 6) f.present = false;
      // Must come after the cases above: it keeps the "12,345" set for file 2 and turns the final
      // listed_size of the others into text, "0" for file 3.
      if (f.size_text.empty()) f.size_text = std::to_string(f.listed_size);
      area.files.push_back(std::move(f));
    }
    p.areas.push_back(std::move(area));
  }
}

}  // namespace

// Uses local time, as mkbbs_plan does when it makes p.now, so the default moment comes back as
// "01/15/26 22:15".
std::string mkbbs_date_time(long long when) {
  const auto t = static_cast<std::time_t>(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year % 100, tm.tm_hour, tm.tm_min);
  return b;
}

std::string mkbbs_node_name(uint32_t node) { return "LINE" + std::to_string(node); }

// The path as written inside the sample's own files. With drive C, "CFG\X.CFG" becomes
// "C:\CFG\X.CFG"; without a drive it is the directory with forward slashes. An empty `relative`
// names the root.
std::string mkbbs_bbs_path(const MkbbsOptions &o, const std::string &relative) {
  if (o.drive != 0) return std::string(1, o.drive) + ":\\" + relative;
  std::string host = relative;
  for (char &c : host) {
    if (c == '\\') c = '/';
  }
  return relative.empty() ? o.directory : o.directory + "/" + host;
}

// The path this tool itself opens, so the drive option plays no part here.
std::string mkbbs_host_path(const MkbbsOptions &o, const std::string &relative) {
  std::string host = relative;
  for (char &c : host) {
    if (c == '\\') c = '/';
  }
  return relative.empty() ? o.directory : o.directory + "/" + host;
}

// One generator runs through users, messages and file areas in that order. An extra draw in one
// step changes everything planned after it for the same seed.
MkbbsPlan mkbbs_plan(const MkbbsOptions &options) {
  MkbbsPlan p;
  p.options = options;
  std::tm tm{};
  tm.tm_year = options.year - 1900;
  tm.tm_mon = options.month - 1;
  tm.tm_mday = options.day;
  tm.tm_hour = options.hour;
  tm.tm_min = options.minute;
  // Lets mktime work out whether daylight saving applies; a fixed 0 would put summer moments an
  // hour off where it is in force.
  tm.tm_isdst = -1;
  p.now = static_cast<long long>(std::mktime(&tm));

  MkbbsRng rng{options.seed};
  plan_users(p, rng);
  plan_messages(p, rng);
  plan_file_areas(p, rng);
  // 0 means nobody is on the node. From node 3 on, node n gets user n + 2 while there is one: with
  // 40 users, node 38 has user 40 and node 39 is empty.
  p.node_users.assign(options.nodes, 0);
  for (uint32_t n = 1; n <= options.nodes; ++n) {
    if (n == 1)
      p.node_users[0] = 2;
    else if (n == 2)
      p.node_users[1] = 4;
    else if (n + 2 <= p.users.size())
      p.node_users[n - 1] = n + 2;
  }
  return p;
}
