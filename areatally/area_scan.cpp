// The area scan and its report table.
#include "areatally/area_scan.h"

#include <cerrno>
#include <cstring>

#include "areatally/listing.h"
#include "areatally/listing_update.h"
#include "areatally/tally_messages.h"
#include "areatally/tally_output.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"

namespace {

void write_headings(const AreaScan &area) {
  tally_printf("\n\nFile Area %ld - [", static_cast<long>(area.number));
  tally_put_data(area.name);
  tally_put_text("]...");
  tally_put_text("\n-----------------------------------------------");
  tally_put_text("\n                       List      Actual        ");
  tally_put_text("\nFile                   Size       Size    Fixed");
  tally_put_text("\n------------------- ---------- ---------- -----");
}

// The columns follow the dashes of the headings: 20 for the name cover its 19 dashes and the blank
// after them, then 10 for each size and 5 for the YES or NO.
void write_entry(const std::string &name, uint32_t listed, uint32_t actual, bool fixed) {
  tally_put_text("\n");
  tally_put_data_padded(name, 20);
  tally_printf("%10lu %10lu %s", static_cast<unsigned long>(listed),
               static_cast<unsigned long>(actual), fixed ? " YES " : "  NO ");
}

}  // namespace

// Directory entries drive the scan, and each is looked up in the listing held in memory. That copy
// is never changed during the run, so line numbers and offsets stay valid while corrections go to
// the file through `update`.
int area_scan(const AreaScan &area) {
  write_headings(area);
  std::string pattern = area.directory + "\\*.*";
  DosFind find;
  bool found = dos_find_first(pattern.c_str(), &find);
  // With no entry the loop is skipped and the listing is never opened, so a missing listing ends
  // the program only when the directory has files.
  if (!found) {
    tally_put_text("\nNo file in - ");
    tally_put_data(pattern);
  }

  // The listing is read at the first entry, as the search for that entry
  // would open it, and then serves every entry of the run.
  Listing listing;
  bool loaded = false;
  ListingUpdate update;
  update.path = area.listing_path;
  // What a run killed during its rewrite left beside the listing.
  dos_remove_stale_beside(area.listing_path.c_str());
  while (found) {
    if (!loaded) {
      if (!listing_load(area.listing_path.c_str(), &listing)) {
        tally_note_file(area.listing_path.c_str(), dos_open_failure_text(errno));
        tally_fail(TALLY_LISTING_ERROR);
      }
      loaded = true;
    }
    // A file the listing does not name gets no report row and no correction.
    long line = listing_find(listing, find.name);
    if (line >= 0) {
      auto index = static_cast<size_t>(line);
      ListingEntry entry = listing_entry(listing, index);
      uint32_t listed = listing_size_value(entry.size_text);
      uint32_t actual = find.size;
      // A size text that is no number counts as 0, so it is replaced unless the file is empty too.
      bool fixed = listed != actual;
      // Equal sizes stop at `fixed`, and the line keeps its own spacing.
      if (fixed && !listing_update_line(&update, listing, index,
                                        listing_line_text(entry.name, actual, entry.description))) {
        tally_note_file(area.listing_path.c_str(), std::strerror(errno));
        tally_fail(TALLY_LISTING_ERROR);
      }
      write_entry(find.name, listed, actual, fixed);
    }
    found = dos_find_next(&find);
  }
  // Corrections that changed a line's length reach the disk only here, so this must follow the
  // last entry.
  if (!listing_update_finish(&update, listing)) {
    tally_note_file(area.listing_path.c_str(), std::strerror(errno));
    tally_fail(TALLY_LISTING_ERROR);
  }
  tally_put_text("\n");
  tally_flush();
  return 0;
}
