// A scratch BBS for the user-file tests: MWORK below a temporary main
// directory, the library pointed at it with short lock waits, and helpers
// that lay down index, user, USERS.SPM and WHOSON.DAT files byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "testkit/testkit.h"

struct UserTree {
  testkit::TempDir dir;

  UserTree();
  ~UserTree();
  UserTree(const UserTree &) = delete;
  UserTree &operator=(const UserTree &) = delete;

  std::string mwork(const std::string &name) const;

  // USERS.IDX and ALIAS.IDX with all 65521 slots free, opened.
  void open_empty_indexes() const;
  // USERS.DAT with one record per name (record n = user n), opened; the
  // names are entered in USERS.IDX (indexes opened empty first).
  void open_users(const std::vector<std::string> &names) const;
  // USERS.SPM with `records` zero records, opened; conference_count set.
  void open_spm(uint32_t records, uint16_t conferences) const;
  // WHOSON.DAT with `nodes` zero records, opened.
  void open_whoson(uint32_t nodes) const;
};

inline UserTree::UserTree() {
  bbs_data_reset();
  testkit::make_dirs(dir / "MWORK");
  bbs_data_set_directory(main_directory, dir.path().c_str());
  share_detect();
  share_retry_wait_ms = 1;
  share_retry_attempts = 60;
}

inline UserTree::~UserTree() {
  bbs_data_close_all();
  share_retry_wait_ms = 1000;
}

inline std::string UserTree::mwork(const std::string &name) const {
  return dir / ("MWORK/" + name);
}

inline void UserTree::open_empty_indexes() const {
  const std::string empty(static_cast<size_t>(INDEX_SLOTS) * INDEX_RECORD_SIZE, '\0');
  testkit::write_file(mwork("USERS.IDX"), empty);
  testkit::write_file(mwork("ALIAS.IDX"), empty);
  index_open(0);
  index_open(1);
}

inline void UserTree::open_users(const std::vector<std::string> &names) const {
  std::string bytes(names.size() * USERS_RECORD_SIZE, '\0');
  for (size_t i = 0; i < names.size(); ++i) names[i].copy(&bytes[i * USERS_RECORD_SIZE], 60);
  testkit::write_file(mwork("USERS.DAT"), bytes);
  open_empty_indexes();
  for (size_t i = 0; i < names.size(); ++i) {
    index_insert(users_idx, names[i].c_str(), static_cast<uint16_t>(i + 1));
  }
  users_open();
}

inline void UserTree::open_spm(uint32_t records, uint16_t conferences) const {
  testkit::write_file(mwork("USERS.SPM"), std::string(records * USERS_SPM_RECORD_SIZE, '\0'));
  conference_count = conferences;
  users_spm_open();
}

inline void UserTree::open_whoson(uint32_t nodes) const {
  testkit::write_file(mwork("WHOSON.DAT"), std::string(nodes * WHOSON_RECORD_SIZE, '\0'));
  whoson_open();
}
