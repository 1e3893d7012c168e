// Reading a listing once and finding its lines by first word.
#include "areatally/listing.h"

#include <cstdio>

#include "platform/dos/dos_file.h"

namespace {

constexpr char CTRL_Z = 0x1A;

// Only ASCII letters change, whatever the locale; bytes above 127 stay as they are and must match
// exactly.
std::string fold(std::string_view name) {
  std::string folded(name);
  for (char &c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

}  // namespace

bool listing_load(const char *path, Listing *listing) {
  *listing = Listing{};
  // Binary mode keeps every CR and Ctrl-Z, so an offset into `bytes` is also the offset in the
  // file, where an in-place correction seeks to.
  FILE *f = dos_fopen_regular(path, "rb", DOS_SHARE_COMPAT);
  if (f == nullptr) return false;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) listing->bytes.append(chunk, n);
  // A short read means end of file or an error alike; only the stream can tell which, and it must
  // be asked before it is closed.
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) return false;
  listing_index(listing);
  return true;
}

// The keys of `first_line` are views into `bytes`, so whoever changes `bytes` must index again
// before the next lookup. As an example, "A 1\r\nB 2" gives the lines [0, 3) and [5, 8).
void listing_index(Listing *listing) {
  const std::string &b = listing->bytes;
  listing->lines.clear();
  listing->first_line.clear();
  listing->first_line_folded.clear();
  // DOS text mode: the text ends at the first Ctrl-Z, CR LF is one line end.
  size_t text_end = b.find(CTRL_Z);
  if (text_end == std::string::npos) text_end = b.size();
  size_t pos = 0;
  while (pos < text_end) {
    size_t lf = b.find('\n', pos);
    ListingLine line{pos, text_end};
    // A last line without LF, or one cut by the Ctrl-Z, runs to the end of the text, and a CR at
    // its end then stays in the content.
    if (lf == std::string::npos || lf >= text_end) {
      pos = text_end;
    } else {
      line.content_end = (lf > pos && b[lf - 1] == '\r') ? lf - 1 : lf;
      pos = lf + 1;
    }
    listing->lines.push_back(line);
  }
  listing->first_line.reserve(listing->lines.size());
  std::string_view all(b);
  for (size_t i = 0; i < listing->lines.size(); ++i) {
    const ListingLine &line = listing->lines[i];
    std::string_view content = all.substr(line.start, line.content_end - line.start);
    size_t blank = content.find(' ');
    // A line that starts with a blank cannot be looked up either. It still keeps its place in
    // `lines`, so the stored numbers fit.
    if (blank == std::string_view::npos || blank == 0) continue;
    listing->first_line.emplace(content.substr(0, blank), i);  // keeps the first line
    listing->first_line_folded.emplace(fold(content.substr(0, blank)), i);
  }
}

// Letter case does not count, as between DOS names, which were all upper
// case: a tree copied to the host in lower case still matches. A line with
// the name exactly as the host stores it wins.
long listing_find(const Listing &listing, std::string_view name) {
  auto exact = listing.first_line.find(name);
  if (exact != listing.first_line.end()) return static_cast<long>(exact->second);
  auto folded = listing.first_line_folded.find(fold(name));
  return folded == listing.first_line_folded.end() ? -1 : static_cast<long>(folded->second);
}

// `line` is not checked against the number of lines, and the view lasts only as long as `bytes` is
// unchanged.
std::string_view listing_content(const Listing &listing, size_t line) {
  const ListingLine &l = listing.lines[line];
  return std::string_view(listing.bytes).substr(l.start, l.content_end - l.start);
}

// Runs of blanks count as one separator. Parts the line lacks stay empty, so a name followed only
// by blanks has an empty size text.
ListingEntry listing_entry(const Listing &listing, size_t line) {
  std::string_view c = listing_content(listing, line);
  ListingEntry entry{};
  size_t p = c.find(' ');
  if (p == std::string_view::npos) return entry;
  entry.name = c.substr(0, p);
  p = c.find_first_not_of(' ', p);
  if (p == std::string_view::npos) return entry;
  size_t size_end = c.find(' ', p);
  if (size_end == std::string_view::npos) size_end = c.size();
  entry.size_text = c.substr(p, size_end - p);
  size_t d = c.find_first_not_of(' ', size_end);
  if (d != std::string_view::npos) entry.description = c.substr(d);
  return entry;
}

uint32_t listing_size_value(std::string_view size_text) {
  uint64_t value = 0;
  for (char ch : size_text) {
    if (ch < '0' || ch > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
    // Testing after each digit keeps the 64-bit value from overflowing however long the text is:
    // 4294967295 is accepted, 4294967296 gives 0.
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

std::string listing_line_text(std::string_view name, uint32_t size, std::string_view description) {
  char digits[16];
  // The 7 is a minimum width: a size of eight or more digits is written in full and makes the line
  // longer.
  std::snprintf(digits, sizeof digits, "%7lu", static_cast<unsigned long>(size));
  std::string text;
  text.reserve(name.size() + 22 + description.size());
  text.append(name);
  // Longer names are not cut. A.ZIP gets 8 blanks here, so its description starts after 22
  // characters.
  if (name.size() < 13) text.append(13 - name.size(), ' ');
  text += ' ';
  text += digits;
  text += ' ';
  text.append(description);
  return text;
}
