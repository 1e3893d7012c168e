// Names for parameterised tests, so that gtest and ctest show each case by
// what it is rather than by its index or its bytes: letters, digits and '_'
// only, as test names must be.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testkit {

// `text` as a test name: letters and digits kept, each other byte '_'
// ("C:\\BBS" gives "C__BBS", -5 as "minus5" is the caller's to spell);
// "empty" for "".
inline std::string param_name(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// A number as a test name: "minus5" for -5.
inline std::string param_number(long long value) {
  return value < 0 ? "minus" + std::to_string(-value) : std::to_string(value);
}

// The name generator for cases whose PrintTo already says what they are.
struct PrintedName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T> &info) const {
    return param_name(::testing::PrintToString(info.param));
  }
};

}  // namespace testkit
