// Node directories: SYSDAT2.DAT, NODE.DAT, NWORK\DOORS.TMP and a drop file
// of each of the seven kinds for the node's caller.
#include <cstring>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/node_record.h"
#include "bbsdata/record_files.h"
#include "bbsdata/system_record.h"
#include "mkbbs.h"

namespace {

// The caller as the drop file builders see him. The user is borrowed from the plan, which must
// outlive this; number is his place in the user list counted from 1.
struct Caller {
  const PlannedUser *user;
  uint32_t number;
  uint32_t node;
};

// Every item ends in CR LF, the last one too. An empty item still gives a blank line, which the
// builders below use to keep later values on their expected lines.
std::string lines(std::initializer_list<std::string> items) {
  std::string text;
  for (const std::string &s : items) text += s + "\r\n";
  return text;
}

// Without a blank, find gives npos and substr returns the whole name. "Ann Lee Ray" splits into
// "Ann" here and "Lee Ray" in rest_words, while "Ann" alone leaves rest_words empty.
std::string first_word(const std::string &name) { return name.substr(0, name.find(' ')); }
std::string rest_words(const std::string &name) {
  const size_t blank = name.find(' ');
  return blank == std::string::npos ? "" : name.substr(blank + 1);
}
// A caller without an alias goes by his name, so the alias line is not left blank for him.
std::string alias_of(const Caller &c) {
  return c.user->alias.empty() ? c.user->name : c.user->alias;
}

// A line's position is its meaning in this format, so an item added or dropped shifts all that
// follow. The caller, node and board paths come from the plan; the rest is fixed text. Time left
// stands twice, as 3600 seconds and as 60 minutes, and the two must agree.
std::string door_sys(const Caller &c, const MkbbsPlan &plan) {
  const PlannedUser &u = *c.user;
  const std::string n = std::to_string(c.node);
  return lines({"COM1:",
                "38400",
                "8",
                n,
                "38400",
                "Y",
                "N",
                "Y",
                "Y",
                u.name,
                u.location,
                u.phone,
                u.phone,
                "",
                std::to_string(u.security),
                "12",
                "01/14/26",
                "3600",
                "60",
                "GR",
                "24",
                "N",
                "1,2,3",
                "1",
                "12/31/99",
                std::to_string(c.number),
                "Z",
                "0",
                "0",
                "0",
                "9999",
                u.birthday,
                mkbbs_bbs_path(plan.options, ""),
                mkbbs_bbs_path(plan.options, ""),
                MKBBS_SYSOP,
                alias_of(c),
                "00:00",
                "Y",
                "N",
                "Y",
                "7",
                "0",
                "01/14/26",
                "00:00",
                "00:00",
                "0",
                "0",
                "0",
                "0",
                "",
                "0",
                "0"});
}

// PCBOARD.SYS (128 bytes) and USERS (400 bytes): fixed-width fields,
// blank-padded texts.
std::string padded(const std::string &text, size_t width) {
  // Cuts first, then fills, so the result has exactly the width asked for: "Joe" at 5 becomes
  // "Joe" and two blanks, "Joe Sysop" becomes "Joe S". The builders below depend on this to
  // replace a field without moving its neighbours.
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// Starts from 128 blanks and overwrites fields at offsets counted from 0. Each replacement is as
// long as the span it covers, which keeps the record at 128 bytes.
std::string pcboard_sys(const Caller &c) {
  std::string b(128, ' ');
  b.replace(0, 2, "-1");
  b[11] = 'Y';
  b.replace(18, 5, padded("38400", 5));
  b.replace(84, 25, padded(c.user->name, 25));
  // Low byte first: 60 is 60 and 0, while 300 would be 44 and 1.
  b[109] = 60;  // minutes, little-endian
  b[110] = 0;
  // A binary byte, not a digit: node 1 is stored as the value 1, unlike the character '1' at
  // offset 125.
  b[111] = static_cast<char>(c.node);
  b[125] = '1';
  return b;
}

// Same method as pcboard_sys over 400 bytes: name at 0 to 24, location at 25 to 48, phone at 61 to
// 73. Gaps stay blank.
std::string pcboard_users(const Caller &c) {
  std::string b(400, ' ');
  b.replace(0, 25, padded(c.user->name, 25));
  b.replace(25, 24, padded(c.user->location, 24));
  b.replace(61, 13, padded(c.user->phone, 13));
  // The field is one byte wide, so just the low eight bits of the 16-bit security level are kept:
  // 10 stays 10, 300 would become 44.
  b[107] = static_cast<char>(c.user->security & 0xFF);
  return b;
}

// Positional like DOOR.SYS. The empty third item holds its line open, and the node number comes
// last.
std::string sfdoors_dat(const Caller &c) {
  const PlannedUser &u = *c.user;
  return lines({std::to_string(c.number),
                u.name,
                "",
                first_word(u.name),
                "38400",
                "1",
                "60",
                "79200",
                "C:\\SF\\",
                "TRUE",
                std::to_string(u.security),
                "0",
                "0",
                "60",
                "0",
                "0",
                "0",
                "FALSE",
                "FALSE",
                "0",
                "TRUE",
                "0",
                "0",
                std::to_string(c.node)});
}

// The sysop's name is split by hand into two lines here, so a change of MKBBS_SYSOP has to be
// repeated in them. A caller with a one-word name gets a blank line for the rest of it.
std::string dorinfo1_def(const Caller &c) {
  const PlannedUser &u = *c.user;
  return lines({MKBBS_BBS_NAME, "Joe", "Sysop", "COM1", "38400 BAUD,N,8,1", " 0",
                first_word(u.name), rest_words(u.name), u.location, "1", std::to_string(u.security),
                "60"});
}

// The time and date lines are fixed text that matches the default moment in MkbbsOptions, 22:15 on
// 01/15/26.
std::string callinfo_bbs(const Caller &c) {
  const PlannedUser &u = *c.user;
  return lines({u.name,
                "4",
                u.location,
                std::to_string(u.security),
                "60",
                "COLOR",
                "",
                std::to_string(c.number),
                "0",
                "22:15",
                "01/15/26",
                "A",
                "0",
                "0",
                "0",
                "0",
                u.phone,
                "01/14/26 21:00",
                "NOVICE",
                "All",
                "01/01/90",
                "0",
                "0",
                "0",
                "0",
                "0",
                "0",
                "8N1",
                "COM1",
                "LOCAL",
                "0",
                "0",
                "MNP/ARQ Connection",
                "0",
                std::to_string(c.node)});
}

// The birthday is the planned one, on the tenth line, with the node number on the eleventh. The
// alias closes the file and falls back to the name.
std::string tribbs_sys(const Caller &c) {
  const PlannedUser &u = *c.user;
  return lines({std::to_string(c.number), u.name, "", std::to_string(u.security), "N", "Y", "60",
                u.phone, u.location, u.birthday, std::to_string(c.node), "1", "38400", "38400", "Y",
                "Y", MKBBS_BBS_NAME, MKBBS_SYSOP, alias_of(c)});
}

// Here the alias comes before the real name, so a caller without one shows the same name on both
// lines. The node number does not appear in this format.
std::string chain_txt(const Caller &c) {
  const PlannedUser &u = *c.user;
  return lines({std::to_string(c.number),
                alias_of(c),
                u.name,
                "",
                "30",
                "M",
                "0",
                "01/14/26",
                "80",
                "25",
                std::to_string(u.security),
                "0",
                "0",
                "1",
                "1",
                "3599",
                "C:\\WWIV\\GFILES\\",
                "C:\\WWIV\\DATA\\",
                "",
                "38400",
                "1"});
}

// Builds all the contents in memory, then writes them below dir, which is relative to the board
// and uses "\". PCBOARD.SYS and USERS belong together as one kind, hence eight files for seven
// kinds.
void write_drop_files(const MkbbsPlan &plan, const std::string &dir, const Caller &c) {
  const MkbbsOptions &o = plan.options;
  const std::pair<const char *, std::string> files[] = {
      {"DOOR.SYS", door_sys(c, plan)},   {"PCBOARD.SYS", pcboard_sys(c)},
      {"USERS", pcboard_users(c)},       {"SFDOORS.DAT", sfdoors_dat(c)},
      {"DORINFO1.DEF", dorinfo1_def(c)}, {"CALLINFO.BBS", callinfo_bbs(c)},
      {"TRIBBS.SYS", tribbs_sys(c)},     {"CHAIN.TXT", chain_txt(c)}};
  for (const auto &[name, bytes] : files) {
    const std::string host = mkbbs_host_path(o, dir + "\\" + name);
    mkbbs_write_file(host, bytes);
    // Has to follow the write, which would set the time to the real clock. With plan.now the times
    // follow the options instead.
    mkbbs_set_mtime(host, plan.now);
  }
}

}  // namespace

void mkbbs_write_nodes(const MkbbsPlan &plan) {
  const MkbbsOptions &o = plan.options;
  for (uint32_t node = 1; node <= plan.node_users.size(); ++node) {
    const std::string dir = mkbbs_node_name(node);
    // Creating NWORK also creates the node's directory above it.
    mkbbs_make_dirs(mkbbs_host_path(o, dir + "\\NWORK"));
    // The calls below take no path, so the library's node directory must point at this node before
    // them, in each round of the loop.
    bbs_data_set_directory(node_directory, mkbbs_bbs_path(o, dir).c_str());
    sysdat2_create_default();
    node_create_default();
    doors_tmp_open();
    // The record buffer is shared between nodes; clearing it gives every node the same single
    // blank record.
    std::memset(doors_tmp_file.record, 0, DOORS_TMP_RECORD_SIZE);
    doors_tmp_write(1);
    doors_tmp_close();
    const uint32_t u = plan.node_users[node - 1];
    // A node with nobody on it still gets its data files but no drop files. The test also guards
    // the index, since u - 1 would wrap for 0.
    if (u != 0) write_drop_files(plan, dir, Caller{&plan.users[u - 1], u, node});
  }
  // Empties the library's setting, so that writers called later do not still point at the last
  // node.
  node_directory[0] = '\0';
}
