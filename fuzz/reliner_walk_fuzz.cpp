// RELINER's walk and finish on any header and text file: a run that ends
// with 0 leaves whole headers, one per whole old header, each naming text
// inside the new text file, and the old pair as the backups; a run that
// fails leaves the conference as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_files.h"
#include "reliner/conference.h"
#include "reliner/report.h"
#include "support/message_header.h"
#include "support/msgbase.h"
#include "support/record_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string mwork;
  static TextBuffers buffers;
  static ConferenceNames names;
  if (mwork.empty()) {
    mwork = fuzz_temp_dir() + "/MWORK/";
    mkdir(mwork.c_str(), 0755);
    report_init();
    if (!reliner_buffers_alloc(&buffers)) std::abort();
    message_file_names(1, mwork.c_str(), names.header, names.text, names.new_header, names.new_text,
                       names.header_backup, names.text_backup);
    reliner_finish_names(&names);
  }
  if (size < 2) return 0;
  size_t header_bytes = (data[0] | data[1] << 8) % (size - 2 + 1);
  std::string hdr(reinterpret_cast<const char *>(data + 2), header_bytes);
  std::string txt(reinterpret_cast<const char *>(data + 2 + header_bytes), size - 2 - header_bytes);
  for (const char *path :
       {names.new_header, names.new_text, names.header_backup, names.text_backup, names.mark}) {
    unlink(path);
  }
  fuzz_write(names.header, hdr.data(), hdr.size());
  fuzz_write(names.text, txt.data(), txt.size());

  int rc = reliner_run(names, 1, &buffers);
  std::string new_hdr = fuzz_read(names.header, "<missing>");
  std::string new_txt = fuzz_read(names.text, "<missing>");
  if (rc != 0) {
    if (new_hdr != hdr || new_txt != txt) std::abort();
    return 0;
  }
  if (new_hdr.size() != hdr.size() / MESSAGE_HEADER_SIZE * MESSAGE_HEADER_SIZE) std::abort();
  for (size_t at = 0; at < new_hdr.size(); at += MESSAGE_HEADER_SIZE) {
    const auto *h = reinterpret_cast<const uint8_t *>(new_hdr.data() + at);
    uint64_t end = uint64_t{field_u32(h, message_header::text_offset)} +
                   field_u32(h, message_header::text_length);
    if (end > new_txt.size()) std::abort();
  }
  if (fuzz_read(names.header_backup, "<missing>") != hdr ||
      fuzz_read(names.text_backup, "<missing>") != txt)
    std::abort();
  if (access(names.mark, F_OK) == 0) std::abort();
  return 0;
}
