// mkconf: writes a sample message conference (MWORK/Mnnnn.HDR and .TXT) and a
// configuration file that points at it, for demonstrations and benchmarks.
//
//   mkconf DIR [--messages N] [--text-size BYTES] [--fix-fraction F]
//              [--conference N] [--seed S] [--shuffle]
//
// Texts are about BYTES long (NUL included); a fraction F of the messages has
// lines over 72 characters. --shuffle stores the texts in an order other than
// the headers'. The configuration file is DIR/RELINER.CFG.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/message_header.h"
#include "support/msgbase.h"

namespace {

// These defaults hold for whatever the command line leaves out; only the directory has none, and
// parse insists on it.
struct Options {
  std::string dir;
  long messages = 200;
  long text_size = 1000;
  double fix_fraction = 0.1;
  int conference = 1;
  unsigned seed = 1;
  bool shuffle = false;
};

const char *const WORDS[] = {
    "the",     "sysop", "board",   "message", "modem", "caller", "door",   "file",
    "upload",  "node",  "echo",    "mail",    "reply", "night",  "baud",   "ansi",
    "chat",    "page",  "thanks",  "for",     "all",   "and",    "with",   "our",
    "weekend", "BBS",   "network", "today",   "quite", "again",  "system", "ring",
    "sorry",   "about", "that",    "area",    "new",   "files",  "posted", "here",
};
const char *const NAMES[] = {"Ann Walker", "Bob Strand", "Carl Mott", "Dee Palmer",
                             "Eve Harlow", "Sysop",      "All"};

int usage() {
  std::fputs(
      "Usage: mkconf DIR [--messages N] [--text-size BYTES] [--fix-fraction F]\n"
      "              [--conference N] [--seed S] [--shuffle]\n",
      stderr);
  return 2;
}

// `next` steps i past the option's value. If the value is missing, as with a final "--seed", the
// condition fails and control falls through to the last branch, which refuses the argument.
bool parse(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char **v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    const char *v = nullptr;
    if (a == "--shuffle") {
      o->shuffle = true;
    } else if (a == "--messages" && next(&v)) {
      o->messages = std::strtol(v, nullptr, 10);
    } else if (a == "--text-size" && next(&v)) {
      o->text_size = std::strtol(v, nullptr, 10);
    } else if (a == "--fix-fraction" && next(&v)) {
      o->fix_fraction = std::strtod(v, nullptr);
    } else if (a == "--conference" && next(&v)) {
      o->conference = static_cast<int>(std::strtol(v, nullptr, 10));
    } else if (a == "--seed" && next(&v)) {
      o->seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    } else if (!a.empty() && a[0] != '-' && o->dir.empty()) {
      o->dir = a;
    } else {
      return false;
    }
  }
  // A text needs at least one character and its NUL, hence the minimum of 2. Text that is not a
  // number reads as 0, so it is refused here for the text size and the conference.
  return !o->dir.empty() && o->messages >= 0 && o->text_size >= 2 && o->conference >= 1 &&
         o->conference <= 9999;
}

// One text of about `size` bytes with its NUL; lines of up to 72 characters,
// or, when `long_lines`, some paragraphs typed without line breaks.
std::string make_text(std::mt19937 &rng, long size, bool long_lines) {
  std::string text;
  std::string line;
  size_t limit = 72;
  // Leaves one byte for the NUL. The size must be at least 1, or the subtraction would wrap to a
  // huge target.
  auto target = static_cast<size_t>(size - 1);
  while (text.size() + line.size() < target) {
    const char *word = WORDS[rng() % std::size(WORDS)];
    // The 1 is the space before the word: 66 characters plus a six-letter word make 73 and start a
    // new line. An empty line takes its word without a test.
    if (!line.empty() && line.size() + 1 + std::strlen(word) > limit) {
      text += line;
      text += '\r';
      line.clear();
      // The limit is chosen anew after each break. In a long-line text about one line in three may
      // run to between 80 and 239 characters; the first line always starts with 72.
      limit = long_lines && rng() % 3 == 0 ? 80 + rng() % 160 : 72;
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  text += line;
  if (text.size() > target) text.resize(target);
  // Takes the text past the requested size: 20 characters become 100, plus the NUL.
  if (long_lines && text.find('\r') == std::string::npos && text.size() <= 72) {
    text.append(80, 'x');  // a short text still gets its long line
  }
  // The NUL becomes part of the string, so size() counts it in the stored length and the next
  // text's offset.
  text += '\0';
  return text;
}

// A directory that already exists counts as success, so the tool can be run again on the same
// place.
bool make_dir(const std::string &path) {
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse(argc, argv, &o)) return usage();
  std::string mwork = o.dir + "/MWORK";
  if (!make_dir(o.dir) || !make_dir(mwork)) {
    std::perror("mkconf: mkdir");
    return 1;
  }
  char names[6][MSGBASE_PATH_SIZE];
  std::string prefix = mwork + "/";
  // sizeof counts the NUL of the sample name, so the prefix needs 10 more bytes. The test comes
  // before message_file_names, which gets buffers of this fixed size.
  if (prefix.size() + sizeof "M0000.BHD" > MSGBASE_PATH_SIZE) {
    std::fputs("mkconf: directory name too long\n", stderr);
    return 1;
  }
  if (message_file_names(static_cast<int16_t>(o.conference), prefix.c_str(), names[0], names[1],
                         names[2], names[3], names[4], names[5]) != 0) {
    return usage();
  }
  // Only the first two of the six names are used. Opening with "wb" empties files left by an
  // earlier run.
  FILE *hdr = std::fopen(names[0], "wb");
  FILE *txt = std::fopen(names[1], "wb");
  if (hdr == nullptr || txt == nullptr) {
    std::perror("mkconf: create");
    return 1;
  }

  // The shuffle, sizes, words and names all draw from this one generator, so a seed repeats its
  // sample only with the same options. Another standard library may also give other results, as
  // the distributions' algorithms are not fixed by the standard.
  std::mt19937 rng(o.seed);
  // Lists header indexes in the order their texts are stored. With {2, 0, 1} the text of header 2
  // comes first, at offset 0.
  std::vector<long> order(static_cast<size_t>(o.messages));
  std::iota(order.begin(), order.end(), 0);
  if (o.shuffle) std::shuffle(order.begin(), order.end(), rng);
  std::vector<uint32_t> offsets(order.size());
  std::vector<uint32_t> lengths(order.size());
  // The distribution requires a probability from 0 to 1, so values outside are pulled in.
  std::bernoulli_distribution needs_fix(std::clamp(o.fix_fraction, 0.0, 1.0));
  // Sizes range from half to one and a half times the request: 1000 gives 500 to 1500. The lower
  // bound of 2 keeps make_text's target above zero, so a request of 2 gives 2 to 3.
  std::uniform_int_distribution<long> size_of(std::max(2L, o.text_size / 2),
                                              std::max(2L, o.text_size * 3 / 2));
  uint64_t position = 0;
  for (long k : order) {
    std::string text = make_text(rng, size_of(rng), needs_fix(rng));
    // Indexed by header, not by storage position, so the second loop can write the headers in
    // message order and still point at the right text.
    offsets[static_cast<size_t>(k)] = static_cast<uint32_t>(position);
    lengths[static_cast<size_t>(k)] = static_cast<uint32_t>(text.size());
    std::fwrite(text.data(), 1, text.size(), txt);
    position += text.size();
  }
  for (size_t k = 0; k < order.size(); ++k) {
    MessageHeader h{};
    field_set_text(h.bytes, message_header::from, NAMES[rng() % std::size(NAMES)]);
    field_set_text(h.bytes, message_header::to, NAMES[rng() % std::size(NAMES)]);
    char subject[64];
    std::snprintf(subject, sizeof subject, "Sample message %zu", k + 1);
    field_set_text(h.bytes, message_header::subject, subject);
    char when[16];
    // The date is made from the index: k = 13 gives "02/14/96 13:13". Days stop at 28 to suit each
    // month, and the 14 characters and NUL fit the buffer.
    std::snprintf(when, sizeof when, "%02zu/%02zu/96 %02zu:%02zu", k % 12 + 1, k % 28 + 1, k % 24,
                  k % 60);
    field_set_text(h.bytes, message_header::date_time, when);
    field_set_u32(h.bytes, message_header::text_offset, offsets[k]);
    field_set_u32(h.bytes, message_header::text_length, lengths[k]);
    field_set_i32(h.bytes, message_header::message_number, static_cast<int32_t>(k + 1));
    std::fwrite(h.bytes, 1, MESSAGE_HEADER_SIZE, hdr);
  }
  // Closing flushes what is still buffered, so a full disk may show only here. The second fclose
  // stands before `&& ok` so that it runs even if the first one failed.
  bool ok = std::fclose(hdr) == 0;
  ok = std::fclose(txt) == 0 && ok;

  char real[4096];
  // An absolute path lets the configuration be used from another working directory; if it cannot
  // be resolved, the directory goes in as typed.
  if (::realpath(o.dir.c_str(), real) == nullptr)
    std::snprintf(real, sizeof real, "%s", o.dir.c_str());
  std::string cfg = o.dir + "/RELINER.CFG";
  FILE *c = std::fopen(cfg.c_str(), "wb");
  if (c == nullptr || !ok) {
    std::perror("mkconf: write");
    return 1;
  }
  std::fprintf(c, "; Sample configuration written by mkconf\nNODE1MAINDIRECTORY=%s\n", real);
  std::fclose(c);
  std::printf("%s: conference %d, %ld messages, %llu text bytes\n", cfg.c_str(), o.conference,
              o.messages, static_cast<unsigned long long>(position));
  return 0;
}
