// Who may page: the paging hours, the VIP list (VIP.TXT) and the once-a-day
// list of the other callers (TWIT.DAT).
#pragma once

// 1 when hours were given and the time of day lies outside them (both ends
// belong to the window; an end at or before the start runs across midnight).
int outside_paging_hours();

// 1 when the caller's full name is a line of VIP.TXT, letter case of A-Z
// ignored; lines longer than 99 characters count as several lines.
int vip_lookup();

// With the twit rule: 1 when the caller already paged today; otherwise the
// caller is recorded for today and the result is 0. TWIT.DAT is held
// exclusively while it is read and appended, so two nodes cannot interleave
// a record; a file last written on another day starts afresh.
int twit_check();

// Equal ignoring the case of A-Z only.
bool caller_names_equal(const char *a, const char *b);
