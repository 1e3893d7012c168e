// Multitasker detection and time-slice release.
#include "door/screen/multitasker.h"

#include <cstdint>

#include "platform/idle/multitasker.h"

// Finds out which multitasker is running and remembers it, so that multitasker_release can give up
// time in the matching way. Until detection has run, release uses host_idle.
int multitasker_kind = MULTITASKER_NONE;

int multitasker_detect() {
  multitasker_kind = MULTITASKER_NONE;
  // The first match wins, so the later queries are skipped.
  if (dos_desqview_query() != 0xFF) {
    multitasker_kind = MULTITASKER_DESQVIEW;
    return multitasker_kind;
  }
  const uint8_t windows = dos_windows_query();
  if (windows != 0x00 && windows != 0x01 && windows != 0x02 && windows != 0x80 && windows != 0xFF) {
    multitasker_kind = MULTITASKER_WINDOWS;
    return multitasker_kind;
  }
  uint8_t major = 0;
  uint8_t minor = 0;
  dos_version(&major, &minor);
  // Version 20.0 gives MULTITASKER_OS2_20 and 20.10 gives MULTITASKER_OS2_21; a major below 20
  // leaves MULTITASKER_NONE.
  if (major >= 20) multitasker_kind = minor < 10 ? MULTITASKER_OS2_20 : MULTITASKER_OS2_21;
  return multitasker_kind;
}

void multitasker_release() {
  switch (multitasker_kind) {
    case MULTITASKER_DESQVIEW:
      desqview_release();
      break;
    case MULTITASKER_WINDOWS:
    case MULTITASKER_OS2_20:
      dos_release_time_slice();
      break;
    case MULTITASKER_OS2_21:
      os2_idle();
      break;
    default:
      host_idle();
      break;
  }
}
