#include "tessary_core/number_expr.hpp"

#include <gtest/gtest.h>

namespace tessary_core {
namespace {

TEST(NumberExpr, EvaluatesTable) {
  struct Case {
    std::string text;
    std::optional<double> current;
    bool percentField;
    std::optional<double> want;
  };
  const std::optional<double> none;
  const std::vector<Case> cases = {
      {"12*3", none, false, 36},      {"2+3*4", none, false, 14},   {"(2+3)*4", none, false, 20},
      {"2^3^2", none, false, 512},    {"-2^2", none, false, -4},    {"2^-1", none, false, 0.5},
      {"10/4", none, false, 2.5},     {"1,5", none, false, 1.5},    {".5", none, false, 0.5},
      {"1e3", none, false, 1000},     {"2E-2", none, false, 0.02},  {"1e", none, false, none},
      {"1e+", none, false, none},     {".", none, false, none},     {"10px", none, false, 10},
      {"10 px", none, false, 10},     {"90deg", none, false, 90},   {"90\u00B0", none, false, 90},
      {"250ms", none, false, 250},    {"2s", none, false, 2},       {"10pxx", none, false, none},
      {"3days", none, false, none},   {"2x", 8.0, false, 16},       {"+=2", 8.0, false, 10},
      {"*2", 8.0, false, 16},         {"/=0", 8.0, false, none},    {"*=50%", 8.0, false, 4},
      {"+=10%", 8.0, false, 8.1},     {"mixed+1", 8.0, false, 9},   {"Mixed", 8.0, false, 8},
      {"50%", 8.0, false, 4},         {"2x", none, false, none},    {"+=2", none, false, none},
      {"mixed", none, false, none},   {"50%", none, false, none},   {"200 + 10%", none, false, 220},
      {"200 - 50%", none, false, 100}, {"(10%)", none, false, none}, {"50%", none, true, 50},
      {"25% + 25%", none, true, 50},  {"5/0", none, false, none},   {"2 / (1-1)", none, false, none},
      {"(1+2", none, false, none},    {"2 3", none, false, none},   {"2)", none, false, none},
      {"", none, false, none},        {"  \t", none, false, none},  {"1e308*10", none, false, none},
      {" -5 ", none, false, -5},      {"2(3)", none, false, none},  {"*3", none, false, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = NumberExpr::eval(c.text, c.current, c.percentField);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << got.value_or(0);
    if (c.want) {
      EXPECT_NEAR(*got, *c.want, 1e-12);
    }
  }
}

TEST(NumberExpr, NestingDeeperThanSixtyFourLevelsIsInvalid) {
  const auto nested = [](int n) { return std::string(n, '(') + "7" + std::string(n, ')'); };
  EXPECT_EQ(NumberExpr::eval(nested(64), std::nullopt), 7);
  EXPECT_FALSE(NumberExpr::eval(nested(65), std::nullopt));
}

TEST(NumberExpr, FormatsToTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {3.0, "3"}, {3.456, "3.46"}, {0.1 + 0.2, "0.3"}, {-1.25, "-1.25"},
      {2.5, "2.5"}, {2.05, "2.05"}, {1.999, "2"}, {-0.001, "0"}};
  for (const auto& [v, want] : cases) {
    EXPECT_EQ(NumberExpr::format(v), want) << v;
  }
}

}  // namespace
}  // namespace tessary_core
