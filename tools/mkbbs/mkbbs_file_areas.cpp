// FAREA.DAT with each area's directory of files and its listing, and
// NETWORK.DAT.
#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/file_area_records.h"
#include "bbsdata/record_files.h"
#include "mkbbs.h"

namespace {

// Contents of a sample file: a little header naming it, then bytes from a
// generator seeded by the name, so every run gives the same file.
std::string file_bytes(const PlannedFile &f, uint64_t seed) {
  std::string bytes;
  bytes.reserve(f.size);
  const std::string head = "PK sample " + f.name + "\r\n";
  MkbbsRng rng{seed};
  for (char c : f.name) rng.state = rng.state * 31 + static_cast<unsigned char>(c);
  while (bytes.size() < f.size) {
    if (bytes.size() < head.size()) {
      bytes += head[bytes.size()];
    } else {
      bytes += static_cast<char>(rng.next() & 0xFF);
    }
  }
  return bytes;
}

std::string listing(const PlannedArea &area) {
  std::string text = "Files in " + area.name + "\r\n\r\n";
  for (size_t i = 0; i < area.files.size(); ++i) {
    const PlannedFile &f = area.files[i];
    if (!f.listed) continue;
    char line[256];
    std::string description = f.description;
    // A description that names another file must not match that file.
    if (i == 4 && !area.files.empty()) description += " (needs " + area.files[0].name + ")";
    std::snprintf(line, sizeof line, "%-13s %7s %s\r\n", f.name.c_str(), f.size_text.c_str(),
                  description.c_str());
    text += line;
  }
  return text;
}

}  // namespace

void mkbbs_write_file_areas(const MkbbsPlan &plan) {
  const MkbbsOptions &o = plan.options;
  farea_open();
  for (uint32_t a = 1; a <= plan.areas.size(); ++a) {
    const PlannedArea &area = plan.areas[a - 1];
    const std::string dir = "FILES\\" + area.directory_name;
    mkbbs_make_dirs(mkbbs_host_path(o, dir));
    for (const PlannedFile &f : area.files) {
      if (!f.present) continue;
      const std::string host = mkbbs_host_path(o, dir + "\\" + f.name);
      mkbbs_write_file(host, file_bytes(f, o.seed));
      mkbbs_set_mtime(host, f.mtime);
    }
    const std::string list = dir + ".LST";
    mkbbs_write_file(mkbbs_host_path(o, list), listing(area));

    uint8_t *rec = farea_file.record;
    std::memset(rec, 0, FAREA_RECORD_SIZE);
    field_set_text(rec, file_area_record::name, area.name);
    field_set_text(rec, file_area_record::directory, mkbbs_bbs_path(o, dir));
    field_set_text(rec, file_area_record::listing, mkbbs_bbs_path(o, list));
    farea_write(a);
  }
  farea_close();

  network_open();
  std::memset(network_file.record, 0, NETWORK_RECORD_SIZE);
  network_write(1);
  network_close();
}
