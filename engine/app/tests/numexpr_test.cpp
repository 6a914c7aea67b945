#include "zefra_app/numexpr.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zefra_app::numexpr {
namespace {

struct Case {
  const char* text;
  bool has_current;
  bool percent_literal;
  std::optional<double> want;
};

TEST(NumExpr, EvaluatesTheDocumentedForms) {
  const Case cases[] = {
      {"50%", true, false, 100},       {"10 + 10%", true, false, 30},
      {"10 + 10%", false, false, 11},  {"50%", false, false, std::nullopt},
      {"50%", false, true, 50},        {"50%", true, true, 50},
      {"2x", true, false, 400},        {"2x", false, false, std::nullopt},
      {"mixed + 5", true, false, 205}, {"MIXED", false, false, std::nullopt},
      {"+=10", true, false, 210},      {"+=1", false, false, std::nullopt},
      {"*=50%", true, false, 100},     {"+=10%", true, false, 200.1},
      {"/=0", true, false, std::nullopt}, {"/2", true, false, 100},
      {"-=5", true, false, 195},       {"-5", false, false, -5},
      {"1,5", false, false, 1.5},      {"1.5.2", false, false, std::nullopt},
      {"1e3", false, false, 1000},     {"1e", false, false, std::nullopt},
      {"2^3^2", false, false, 512},    {"-2^2", false, false, -4},
      {"(1+2)*3", false, false, 9},    {"3 px", false, false, 3},
      {"90°", false, false, 90},       {"5 sec", false, false, std::nullopt},
      {"8 / 2 / 2", false, false, 2},  {"\u00a0 7\u3000", false, false, 7},
      {"", false, false, std::nullopt}, {"   ", true, false, std::nullopt},
      {"(", false, false, std::nullopt}, {"2)", false, false, std::nullopt},
      {"5 / 0", false, false, std::nullopt}, {"abc", false, false, std::nullopt},
      {".", false, false, std::nullopt}, {"4\n", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = eval_at(c.text, c.has_current, c.percent_literal, 0, 200);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_NEAR(*got, *c.want, 1e-9);
    }
  }
}

TEST(NumExpr, HostileInputIsRefusedWithoutCrashing) {
  const std::string deep_parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  const std::string many_signs = std::string(100000, '-') + "1";
  std::string tower = "2";
  for (int i = 0; i < 1000; ++i) tower += "^2";
  std::string compounds;
  for (int i = 0; i < 100; ++i) compounds += "+=";
  compounds += "1";
  const std::string refused[] = {deep_parens, many_signs, tower, compounds, "10^400", "1e999",
                                 "1e999 - 1e999", "9^9^9", "\xff\xfe", "0/0", "+=1e308*10"};
  for (const std::string& s : refused) {
    SCOPED_TRACE(s.substr(0, 40));
    EXPECT_FALSE(eval_at(s, true, false, 0, 200));
  }
  // Nesting up to the limit still works.
  const std::string ok = std::string(60, '(') + "1" + std::string(60, ')');
  EXPECT_EQ(eval_at(ok, false, false, 0, 0), 1);
}

}  // namespace
}  // namespace zefra_app::numexpr
