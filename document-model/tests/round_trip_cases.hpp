// Checks shared by the record tests: a record read from one text must write back as a fixed text,
// build the same value tree and read again as an equal record; a bad text must fail with one
// exact message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::testing {

struct RoundTrip {
  const char* in;
  const char* written;  // what the text writer gives back
};

struct Bad {
  const char* in;
  const char* error;
};

// The message reading `text` fails with, or "<ok>".
template <class T>
std::string read_error(std::string_view text) {
  Result<T> r = json_io::read_text<T>(text);
  return r ? std::string("<ok>") : r.error();
}

// Reads `in`, expects the text writer to give `written` and the tree writer the same members,
// and the written text to read back equal.
template <class T>
void expect_round_trip(std::string_view in, std::string_view written) {
  SCOPED_TRACE(std::string(in));
  Result<T> r = json_io::read_text<T>(in);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json_io::to_text(*r), written);
  EXPECT_EQ(to_tree(*r), json_io::Value::parse(written));
  Result<T> back = json_io::read_text<T>(written);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, *r);
}

template <class T, std::size_t N>
void expect_round_trips(const RoundTrip (&cases)[N]) {
  for (const RoundTrip& c : cases) expect_round_trip<T>(c.in, c.written);
}

template <class T, std::size_t N>
void expect_errors(const Bad (&cases)[N]) {
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(read_error<T>(c.in), c.error);
  }
}

template <class T>
T read_ok(std::string_view text) {
  Result<T> r = json_io::read_text<T>(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? *r : T{};
}

}  // namespace quadrel_doc::testing
