#include "quadrel_doc/comments.hpp"

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::comments {
namespace {

using testing::Bad;
using testing::expect_errors;
using testing::expect_round_trips;
using testing::read_ok;
using testing::RoundTrip;

TEST(CommentJson, NormalisesTheAuthorIntoTheFlatForm) {
  // Each input differs from {"id":"c","text":"t","created":"c0"} only in its author keys.
  const RoundTrip cases[] = {
      {R"({"id":"c","author":"  Ana \n","text":"t","created":"c0"})",
       R"({"id":"c","author":"Ana","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":"\u3000\u00a0Ana\u2003","text":"t","created":"c0"})",
       R"({"id":"c","author":"Ana","text":"t","created":"c0","edited":null})"},
      // U+200B is not white space and stays.
      {R"({"id":"c","author":" \u200bAna ","text":"t","created":"c0"})",
       "{\"id\":\"c\",\"author\":\"\xE2\x80\x8B"
       "Ana\",\"text\":\"t\",\"created\":\"c0\",\"edited\":null}"},
      {R"({"id":"c","author":" \t ","text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"display_name":"  ","name":"Bo"},"text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"display_name":null,"name":" Bo "},"text":"t","created":"c0"})",
       R"({"id":"c","author":"Bo","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{},"text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"id":" u1 ","x":1},"author_id":"u2","text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","author_id":"u1","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"id":"  "},"author_id":" u2","text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","author_id":"u2","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"id":""},"author_id":"  ","text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":"Ana","author_id":"u3","text":"t","created":"c0"})",
       R"({"id":"c","author":"Ana","author_id":"u3","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"color":[1,0,0,1]},"author_color":[0,0,1,1],"text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","author_color":{"r":1.0,"g":0.0,"b":0.0,"a":1.0},)"
       R"("text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":{"color":[1e39,0,0,1]},"author_color":[0,0,1,1],"text":"t","created":"c0"})",
       R"({"id":"c","author":"Anonymous","author_color":{"r":0.0,"g":0.0,"b":1.0,"a":1.0},)"
       R"("text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":"Ana","author_color":[0,-1e39,1,1],"text":"t","created":"c0"})",
       R"({"id":"c","author":"Ana","text":"t","created":"c0","edited":null})"},
      {R"({"id":"c","author":"Ana","author_color":null,"author_id":null,"text":"t","created":"c0"})",
       R"({"id":"c","author":"Ana","text":"t","created":"c0","edited":null})"},
      // Texts other than the author's are kept as stored, untrimmed.
      {R"({"id":" c ","author":"Ana","text":" t ","created":" c0 ","edited":" e "})",
       R"({"id":" c ","author":"Ana","text":" t ","created":" c0 ","edited":" e "})"},
      {R"(["c",["u9","Dee",null,null],null,null,"t","c0"])",
       R"({"id":"c","author":"Dee","author_id":"u9","text":"t","created":"c0","edited":null})"},
  };
  expect_round_trips<Comment>(cases);
}

TEST(CommentJson, RefusesBadInput) {
  const char* kUntagged = "data did not match any variant of untagged enum RawAuthor";
  const Bad cases[] = {
      {R"({"id":"c","author":null,"text":"t","created":"c0"})", kUntagged},
      {R"({"id":"c","author":5,"text":"t","created":"c0"})", kUntagged},
      {R"({"id":"c","author":true,"text":"t","created":"c0"})", kUntagged},
      {R"({"id":"c","author":{"name":7},"text":"t","created":"c0"})", kUntagged},
      {R"({"id":"c","author":{"color":"red"},"text":"t","created":"c0"})", kUntagged},
      {R"({"id":"c","author":"a","author_color":"red","text":"t","created":"c0"})",
       "invalid type: string \"red\", expected struct Color"},
      {R"({"id":"c","author":"a","author_id":1,"text":"t","created":"c0"})",
       "invalid type: integer `1`, expected a string"},
      {R"({"author":"a","text":"t","created":"c0"})", "missing field `id`"},
      {R"({"id":"c","text":"t","created":"c0"})", "missing field `author`"},
      {R"({"id":"c","author":"a","created":"c0"})", "missing field `text`"},
      {R"({"id":"c","author":"a","text":"t"})", "missing field `created`"},
      {R"({"id":"c","author":"a","text":"t","created":"c0","edited":1})",
       "invalid type: integer `1`, expected a string"},
      {R"("c")", "invalid type: string \"c\", expected struct RawComment"},
  };
  expect_errors<Comment>(cases);
}

TEST(CommentThreadJson, ReadsAndWritesEveryKey) {
  const RoundTrip cases[] = {
      {R"({"id":"t1","anchor":{"page":1,"offset":{"x":10,"y":-2.5}},"messages":[],"resolved":false})",
       R"({"id":"t1","anchor":{"page":1,"node":null,"offset":{"x":10.0,"y":-2.5}},"messages":[],)"
       R"("resolved":false})"},
      {R"({"resolved":true,"messages":[{"id":"m","author":"A","text":"x","created":"c","edited":"e"}],
           "anchor":{"node":18446744073709551615,"offset":[0,0],"page":0},"id":"t2"})",
       R"({"id":"t2","anchor":{"page":0,"node":18446744073709551615,"offset":{"x":0.0,"y":0.0}},)"
       R"("messages":[{"id":"m","author":"A","text":"x","created":"c","edited":"e"}],"resolved":true})"},
  };
  expect_round_trips<CommentThread>(cases);
}

TEST(CommentThreadJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"id":"t","anchor":{"page":1},"messages":[],"resolved":false})",
       "missing field `offset`"},
      {R"({"id":"t","anchor":{"offset":[0,0]},"messages":[],"resolved":false})",
       "missing field `page`"},
      {R"({"id":"t","anchor":{"page":-1,"offset":[0,0]},"messages":[],"resolved":false})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"t","anchor":[],"messages":[],"resolved":false})",
       "invalid length 0, expected struct CommentAnchor with 3 elements"},
      {R"({"id":"t","anchor":"a","messages":[],"resolved":false})",
       "invalid type: string \"a\", expected struct CommentAnchor"},
      {R"({"id":"t","anchor":{"page":1,"offset":[0,0]},"resolved":false})",
       "missing field `messages`"},
      {R"({"id":"t","anchor":{"page":1,"offset":[0,0]},"messages":[]})",
       "missing field `resolved`"},
      {R"({"anchor":{"page":1,"offset":[0,0]},"messages":[],"resolved":false})",
       "missing field `id`"},
      {R"({"id":"t","anchor":{"page":1,"offset":[0,0]},"messages":[{"id":"m","author":null,"text":"x","created":"c"}],"resolved":false})",
       "data did not match any variant of untagged enum RawAuthor"},
      {R"(0)", "invalid type: integer `0`, expected struct CommentThread"},
  };
  expect_errors<CommentThread>(cases);
}

TEST(CommentThread, CopiesDeeply) {
  CommentThread t = read_ok<CommentThread>(
      R"({"id":"t","anchor":{"page":1,"offset":[0,0]},"messages":[{"id":"m","author":"A","text":"x","created":"c"}],"resolved":false})");
  CommentThread copy = t;
  EXPECT_EQ(copy, t);
  copy.messages[0].author_color = paint::Color{1, 1, 1, 1};
  EXPECT_NE(copy, t);
  EXPECT_FALSE(t.messages[0].author_color);
}

}  // namespace
}  // namespace quadrel_doc::comments
