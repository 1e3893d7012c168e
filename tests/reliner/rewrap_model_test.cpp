// The rewrap against a plain, line-at-a-time model of its rules on many
// random texts: the fast version keeps line ends and quote marks between
// breaks, and must give the same text, byte for byte, as recomputing them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "reliner/rewrap.h"

namespace {

// The rules as stated, each line measured afresh. Returns "" with ok=false
// when the result would not fit.
std::string model(std::string t, size_t capacity, bool *ok) {
  t.push_back('\0');
  std::string out;
  size_t i = 0;
  *ok = true;
  while (t[i] != '\0') {
    size_t e = i;
    while (t[e] != '\0' && t[e] != '\r') ++e;
    size_t n = e - i;
    bool cr = t[e] == '\r';
    if (n <= 72) {
      out += t.substr(i, n) + (cr ? "\r" : "");
      i = cr ? e + 1 : e;
    } else if (t.substr(i, n).find('>') != std::string::npos) {
      out += t.substr(i, 72) + "\r";
      i = cr ? e + 1 : e;
    } else {
      size_t next_end = e + 1;
      while (cr && t[next_end] != '\0' && t[next_end] != '\r') ++next_end;
      bool next_quoted = cr && t.substr(e + 1, next_end - e - 1).find('>') != std::string::npos;
      if (cr && t[e + 1] != '\0' && !next_quoted) t[e] = ' ';
      size_t k = 71;
      if (t[i + 72] == ' ') {
        out += t.substr(i, 72) + "\r";
        i += 73;
        continue;
      }
      while (k > 0 && t[i + k] != ' ') --k;
      size_t take = k > 0 ? k : 72;
      out += t.substr(i, take) + "\r";
      i += k > 0 ? k + 1 : 72;
    }
  }
  if (out.size() + 1 > capacity) *ok = false;
  return out;
}

TEST(RewrapModel, MatchesOnRandomTexts) {
  std::mt19937 rng(20261222);
  const char alphabet[] = "abcdefgh      \r>";
  for (int round = 0; round < 3000; ++round) {
    size_t size = rng() % 600;
    std::string text;
    int spread = 1 + static_cast<int>(rng() % 16);  // how often blanks, CRs and ">" come
    for (size_t i = 0; i < size; ++i) {
      size_t pick = rng() % static_cast<unsigned>(8 + spread);
      text += pick < 8 ? alphabet[pick] : alphabet[8 + rng() % 8];
    }
    size_t capacity = round % 5 == 0 ? text.size() + 1 + rng() % 4 : 65000;
    bool ok = false;
    std::string want = model(text, capacity, &ok);

    std::string work = text + '\0';
    std::string out(capacity, '\x7f');
    long got = reliner_rewrap(work.data(), out.data(), capacity);
    ASSERT_EQ(got >= 0, ok) << "round " << round;
    if (ok) {
      ASSERT_EQ(std::string(out.data(), static_cast<size_t>(got)), want) << "round " << round;
      ASSERT_EQ(out[static_cast<size_t>(got)], '\0');
    }
  }
}

TEST(RewrapModel, ScanFindsLengthAndLongLines) {
  struct Case {
    std::string text;
    size_t length;
    bool long_line;
  } cases[] = {
      {"", 0, false},
      {std::string(72, 'a'), 72, false},
      {std::string(73, 'a'), 73, true},
      {"ab\r" + std::string(73, 'c') + "\rd", 78, true},
      {std::string(72, 'a') + "\r" + std::string(72, 'b') + "\r", 146, false},
  };
  for (const auto &c : cases) {
    bool needs_fix = !c.long_line;
    EXPECT_EQ(reliner_scan(c.text.c_str(), &needs_fix), c.length);
    EXPECT_EQ(needs_fix, c.long_line) << c.text.size();
  }
}

}  // namespace
