// Tables of JSON cases for record tests: a record read from one text must write back as a fixed
// text, build the same value tree and read again as an equal record; a bad text must fail with
// one exact message.
#pragma once

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::testing {

struct RoundTrip {
  const char* in;
  const char* text;  // what the text writer gives back
};

struct Bad {
  const char* in;
  const char* error;
};

template <class T, std::size_t N>
void expect_round_trips(const RoundTrip (&cases)[N]) {
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.in);
    Result<T> r = json_io::read_text<T>(c.in);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json_io::to_text(*r), c.text);
    EXPECT_EQ(to_tree(*r), json_io::Value::parse(c.text));
    Result<T> again = json_io::read_text<T>(c.text);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(*again == *r);
  }
}

template <class T, std::size_t N>
void expect_errors(const Bad (&cases)[N]) {
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.in);
    Result<T> r = json_io::read_text<T>(c.in);
    EXPECT_EQ(r ? std::string("<ok>") : r.error(), c.error);
  }
}

template <class T>
T read_ok(std::string_view text) {
  Result<T> r = json_io::read_text<T>(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? *r : T{};
}

}  // namespace quadrel_doc::testing
