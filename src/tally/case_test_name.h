#pragma once
// For the tests' tables of cases: GoogleTest wants test names of letters, digits and '_'.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

/// Names each instance of a parameterised test after its case's `name`, every character other
/// than a letter or a digit made '_'.
struct CaseTestName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    std::string name;
    for (char ch : std::string(info.param.name))
      name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
  }
};
