#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/watch.hpp"

namespace zefra_core::session {
namespace auto_names_test {
namespace {

Json el(const std::string& id, const std::string& kind, double x, Json extra = Json::object()) {
  Json r{{"id", id}, {"kind", kind}, {"x", x}, {"y", 0}, {"width", 40}, {"height", 30}};
  r.update(extra);
  return r;
}

// Frame A (named, automatically) holds two pictures and a video inside a group; frame B holds
// one picture; frame C has no name and two pictures; one picture lies on the board itself.
Session naming_board() {
  return fixtures::open_elements(Json::array({
      el("A", "frame", 0, {{"name", "Trip"}, {"autoNamed", true}, {"width", 500}, {"height", 500}}),
      el("p1", "image", 10, {{"frameId", "A"}, {"file", "a.png"}, {"name", "Beach"}}),
      el("p2", "image", 60, {{"frameId", "A"}, {"file", "b.png"}, {"autoNamed", true}}),
      el("v", "video", 110, {{"frameId", "A"}, {"groupIds", {"G"}}, {"file", "v.mp4"},
                             {"poster", "v.jpg"}}),
      el("B", "frame", 600, {{"name", "Solo"}, {"width", 300}, {"height", 300}}),
      el("q", "image", 610, {{"frameId", "B"}, {"file", "q.png"}}),
      el("C", "frame", 1000, {{"width", 300}, {"height", 300}}),
      el("r1", "gif", 1010, {{"frameId", "C"}}),
      el("r2", "image", 1060, {{"frameId", "C"}, {"file", "r2.png"}}),
      el("loose", "image", 2000, {{"file", "l.png"}}),
  }));
}

Json info(Session& s, const Json& request) {
  Json full = request;
  full["op"] = "autoNames";
  const Json answer = s.op(full);
  EXPECT_EQ(answer["changed"], Json::array());
  EXPECT_EQ(answer["removed"], Json::array());
  return answer["info"];
}

std::map<std::string, std::string> sigs_of(Session& s) {
  std::map<std::string, std::string> out;
  const Json listed = info(s, Json::object());
  for (const Json& frame : listed["frames"]) out[frame["id"]] = frame["sig"];
  return out;
}

TEST(AutoNames, ListsFramesOfTwoOrMoreMediaItems) {
  Session s = naming_board();
  const std::string before = s.document().dump();
  const Json all = info(s, Json::object());
  ASSERT_EQ(all["frames"].size(), 2u);
  const Json& a = all["frames"][0];
  EXPECT_EQ(a["id"], "A");
  EXPECT_EQ(a["name"], "Trip");
  EXPECT_EQ(a["autoNamed"], true);
  EXPECT_EQ(a["pics"], Json::parse(R"([["p1","Beach",false,"a.png"],["p2",null,true,"b.png"],
                                        ["v",null,false,"v.jpg"]])"));
  const Json& c = all["frames"][1];
  EXPECT_EQ(c["id"], "C");
  EXPECT_EQ(c["name"], nullptr);
  EXPECT_EQ(c["autoNamed"], false);
  // A picture without a file stands for the empty text.
  EXPECT_EQ(c["pics"], Json::parse(R"([["r1",null,false,""],["r2",null,false,"r2.png"]])"));
  // A frame of one picture is not listed but its name is taken; a frame without name is not.
  EXPECT_EQ(all["taken"], Json::array({"Trip", "Solo"}));
  const std::string sig = a["sig"];
  EXPECT_EQ(sig.size(), 16u);
  EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), std::string::npos) << sig;
  EXPECT_NE(a["sig"], c["sig"]);
  EXPECT_EQ(s.document().dump(), before);

  const std::string sig_a = a["sig"];
  const std::string sig_c = c["sig"];
  struct Case {
    const char* what;
    Json request;
    Json want;
  };
  const Case cases[] = {
      {"a known current sig hides the frame",
       {{"known", {{"A", sig_a}}}},
       Json{{"frames", Json::array({c})}, {"taken", {"Trip", "Solo"}}}},
      {"every frame known: no taken list",
       {{"known", {{"A", sig_a}, {"C", sig_c}}}},
       Json{{"frames", Json::array()}}},
      {"an older sig or a sig that is no text hides nothing",
       {{"known", {{"A", "0000000000000000"}, {"C", Json::array({sig_c})}}}},
       all},
      {"known that is no object", {{"known", sig_a}}, all},
      {"sigs of a watched frame only",
       {{"sigs", {"A", "B", "nope", 3}}},
       Json{{"sigs", {{"A", sig_a}}}}},
      {"sigs take precedence over known",
       {{"sigs", {"C"}}, {"known", {{"C", sig_c}}}},
       Json{{"sigs", {{"C", sig_c}}}}},
      {"no sigs asked", {{"sigs", Json::array()}}, Json{{"sigs", Json::object()}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(info(s, k.request), k.want);
  }
}

// The signature follows the frame's name and its members' ids, names and board order, not their
// files or places, and the index follows the edits made after it was first asked.
TEST(AutoNames, SignaturesFollowNamesAndMembers) {
  Session s = naming_board();
  const auto start = sigs_of(s);
  ASSERT_EQ(start.size(), 2u);
  const auto style = [&s](const std::string& id, const Json& fields) {
    s.op({{"op", "style"}, {"ids", {id}}, {"edits", {{{"do", "set"}, {"fields", fields}}}}});
  };

  style("p1", {{"file", "other.png"}});
  style("p2", {{"x", 300}});
  EXPECT_EQ(sigs_of(s), start);
  EXPECT_EQ(info(s, Json::object())["frames"][0]["pics"][0][3], "other.png");

  style("p2", {{"name", "Dune"}});
  auto now = sigs_of(s);
  EXPECT_NE(now["A"], start.at("A"));
  EXPECT_EQ(now["C"], start.at("C"));

  style("C", {{"name", "Hills"}});
  now = sigs_of(s);
  EXPECT_NE(now["C"], start.at("C"));
  EXPECT_EQ(info(s, Json::object())["taken"], Json::array({"Trip", "Solo", "Hills"}));

  // A second picture makes B a watched frame; losing one drops C.
  s.op({{"op", "delete"}, {"ids", {"r1"}}});
  s.op({{"op", "insert"},
        {"elements", {el("q2", "image", 650, {{"frameId", "B"}, {"file", "z.png"}})}}});
  now = sigs_of(s);
  EXPECT_EQ(now.count("C"), 0u);
  EXPECT_EQ(now.count("A"), 1u);
  EXPECT_EQ(now.count("B"), 1u);

  // The signature is the one of the frame's name and members as listed.
  const Json listed = info(s, Json::object());
  for (const Json& frame : listed["frames"]) {
    std::vector<watch::Item> members;
    for (const Json& pic : frame["pics"]) {
      watch::Item item;
      item.id = pic[0];
      if (pic[1].is_string()) item.name = pic[1].get<std::string>();
      members.push_back(item);
    }
    const std::optional<std::string> name =
        frame["name"].is_string() ? std::optional<std::string>(frame["name"]) : std::nullopt;
    EXPECT_EQ(frame["sig"], watch::signature(name, members)) << frame.dump();
  }
}

// The stored blob of a media element: an object or an array of file, poster and flag; a field
// given twice makes it unreadable.
TEST(WatchItem, ReadsTheStoredBlob) {
  Session s = naming_board();
  struct Case {
    const char* node;
    const char* blob;
    std::optional<std::string> file;
    bool auto_named;
  };
  const Case cases[] = {
      {"p1", R"({"file":"x.png","autoNamed":true,"other":1})", "x.png", true},
      {"p1", R"(["y.png",null,true])", "y.png", true},
      {"p1", R"(["z.png"])", "z.png", false},
      {"p1", R"({"file":"x.png","file":"y.png"})", "", false},
      {"p1", R"({"file":null,"autoNamed":"yes"})", "", false},
      {"p1", "not json", "", false},
      {"v", R"({"file":"v.mp4"})", std::nullopt, false},
      {"v", R"([null,"poster.jpg"])", "poster.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + c.blob);
    const NodeId id = fixtures::id(s, c.node);
    s.doc.get_mut(id)->plugin_data["zefra"] = c.blob;
    const std::optional<watch::Item> item = watch::item_of(s, id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->file, c.file);
    EXPECT_EQ(item->auto_named, c.auto_named);
    EXPECT_EQ(item->frame_id, std::optional<std::string>("A"));
  }
  EXPECT_FALSE(watch::item_of(s, s.root));
}

}  // namespace
}  // namespace auto_names_test
}  // namespace zefra_core::session
