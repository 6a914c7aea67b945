#include <cmath>
#include <numbers>
#include <stdexcept>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quadrel_doc/vector.hpp"
#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/element_ops.hpp"

namespace zefra_core::session {
namespace element_op_test {
namespace {

using fixtures::open_elements;
using fixtures::record;

Json J(const char* text) { return Json::parse(text); }

Json rect(const std::string& id, double x = 0, double y = 0) {
  return Json{{"id", id}, {"kind", "rectangle"}, {"x", x}, {"y", y}, {"width", 10},
              {"height", 10}};
}

// A board of n rectangles r0 ... r(n-1).
Session rects(std::size_t n) {
  Json elements = Json::array();
  for (std::size_t i = 0; i < n; ++i) elements.push_back(rect("r" + std::to_string(i), i * 20.0));
  return open_elements(elements);
}

Json ids_of(std::size_t n) {
  Json ids = Json::array();
  for (std::size_t i = 0; i < n; ++i) ids.push_back("r" + std::to_string(i));
  return ids;
}

std::set<std::string> changed_ids(const Json& answer) {
  std::set<std::string> out;
  for (const Json& r : answer.value("changed", Json::array())) out.insert(r.value("id", ""));
  return out;
}

const Json kRedFill = J(R"([{"do":"fills","paints":[{"type":"solid","color":"#FF0000"}]}])");

TEST(ElementOp, NamesOutsideTheTableAreDeclined) {
  Session s = rects(1);
  const std::string before = s.document().dump();
  const Json answer = s.op(Json{{"op", "Style"}, {"ids", {"r0"}}, {"edits", kRedFill}});
  EXPECT_FALSE(answer.contains("error"));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(ElementOp, TargetsComeFromIdsOrSelection) {
  struct Case {
    const char* name;
    Json request;
    std::set<std::string> changed;
  };
  const Case cases[] = {
      {"ids not an array", Json{{"ids", "r0"}, {"selection", {"r1"}}}, {}},
      {"known, unknown and a number", Json{{"ids", {"r0", "nope", 7}}}, {"r0"}},
      {"selection without ids", Json{{"selection", {"r1", "r2"}}}, {"r1", "r2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = rects(3);
    Json request = c.request;
    request["op"] = "style";
    request["edits"] = kRedFill;
    EXPECT_EQ(changed_ids(s.op(request)), c.changed);
  }
}

TEST(ElementOp, StyleWritesOnlyWhatChangesAndIsOneUndoStep) {
  Session s = rects(2);
  const std::string before = s.document().dump();
  const Json answer = s.op(Json{{"op", "style"}, {"ids", {"r0", "r1"}}, {"edits", kRedFill},
                                {"selection", {"r0"}}});
  EXPECT_EQ(changed_ids(answer), (std::set<std::string>{"r0", "r1"}));
  EXPECT_EQ(answer["selection"], J(R"(["r0"])"));
  EXPECT_EQ(record(s, "r1")["fillColor"], "#FF0000FF");
  ASSERT_TRUE(answer.contains("step"));
  const Json again = s.op(Json{{"op", "style"}, {"ids", {"r0", "r1"}}, {"edits", kRedFill}});
  EXPECT_TRUE(changed_ids(again).empty());
  EXPECT_FALSE(again.contains("step"));
  ASSERT_TRUE(s.undo_step(answer["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(ElementOp, ChunksFollowTheWorkerCount) {
  const ops::Chunks wide = ops::chunks_for(128, 8);
  EXPECT_EQ(wide.count, 8u);
  EXPECT_EQ(wide.size, 16u);
  const ops::Chunks two = ops::chunks_for(128, 2);
  EXPECT_EQ(two.count, 2u);
  EXPECT_EQ(two.size, 64u);
  const ops::Chunks odd = ops::chunks_for(300, 8);
  EXPECT_EQ(odd.size, 38u);
  EXPECT_EQ(odd.count, 8u);
}

// The same "style" request on the calling thread and on workers: the same board and answer, at
// 127 targets (below the threshold) and at 128 and 300 (above it).
TEST(ElementOp, ParallelStyleGivesTheSerialResult) {
  const Json edits = J(R"([{"do":"takeColour","colour":"#00FF00"},
      {"do":"set","fields":{"name":"x"},"only":["r3","r200"]},{"do":"radius","value":4}])");
  for (const std::size_t n : {127u, 128u, 300u}) {
    SCOPED_TRACE(n);
    Session serial = rects(n);
    Session parallel = rects(n);
    const Json request{{"op", "style"}, {"ids", ids_of(n)}, {"edits", edits}};
    const Json via_op = parallel.op(request);
    EXPECT_EQ(changed_ids(via_op).size(), n);

    // Both paths forced, on fresh boards, against each other.
    for (const std::size_t threads : {2u, 8u}) {
      Session a = rects(n);
      Session b = rects(n);
      const auto run = [&](Session& s, std::size_t min_parallel) {
        ops::Request r{request, {}, {}, s.doc.dirty.revision, "style", {}};
        std::vector<NodeId> nodes;
        for (const auto& [id, node] : ops::op_targets(s, request)) nodes.push_back(node);
        ops::EachOptions options;
        options.refit = true;
        options.drop_vector = false;
        options.min_parallel = min_parallel;
        options.threads = threads;
        return ops::edit_targets_each(
            s, r, nodes,
            [&](Json& rec) {
              for (const Json& e : edits) element_ops::style_step(rec, e);
            },
            options);
      };
      const Json one = run(a, static_cast<std::size_t>(-1));
      const Json many = run(b, 1);
      EXPECT_EQ(one, many);
      EXPECT_EQ(a.document().dump(), b.document().dump());
    }
    const Json serial_answer = serial.op(Json{{"op", "styleOf"}});
    EXPECT_EQ(serial_answer, J(R"({"element":{}})"));
  }
}

struct Injected : std::runtime_error {
  Injected() : std::runtime_error("injected") {}
};

// A record edit that fails on one element fails the whole request, whichever path ran it: no
// chunk is committed.
TEST(ElementOp, AFailingRecordFailsTheWholeRequest) {
  for (const std::size_t n : {100u, 300u}) {
    SCOPED_TRACE(n);
    Session s = rects(n);
    const std::string before = s.document().dump();
    const Json request{{"op", "style"}, {"ids", ids_of(n)}};
    ops::Request r{request, {}, {}, s.doc.dirty.revision, "style", {}};
    std::vector<NodeId> nodes;
    for (const auto& [id, node] : ops::op_targets(s, request)) nodes.push_back(node);
    ops::EachOptions options;
    options.threads = 8;
    s.doc.begin_journal();
    EXPECT_THROW(ops::edit_targets_each(
                     s, r, nodes,
                     [](Json& rec) {
                       if (rec["id"] == "r50") throw Injected();
                       rec["fillColor"] = "#FF0000FF";
                     },
                     options),
                 Injected);
    s.recover_from_panic();
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(ElementOp, RadiusReachesVectorNetworksUnlessLive) {
  quadrel_doc::vector::VectorNetwork network;
  network.vertices.resize(2);
  network.vertices[1].pos = {10, 10};
  const Json vector{{"id", "v"},          {"kind", "vector"}, {"x", 0}, {"y", 0},
                    {"width", 10},        {"height", 10},
                    {"vector", quadrel_doc::vector::to_tree(network)}};
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live);
    Session s = open_elements(Json::array({vector}));
    s.op(Json{{"op", "style"},
              {"ids", {"v"}},
              {"liveRadius", live},
              {"edits", J(R"([{"do":"radius","value":5}])")}});
    const Json rec = record(s, "v");
    EXPECT_EQ(rec["cornerRadius"], 5.0);
    for (const Json& vertex : rec["vector"]["vertices"]) {
      EXPECT_EQ(vertex["corner_radius"], live ? 0.0 : 5.0);
    }
  }
}

TEST(ElementOp, WithChildrenEditsTheFrameContentOnce) {
  Session s = open_elements(J(R"([
      {"id":"f","kind":"frame","x":0,"y":0,"width":100,"height":100},
      {"id":"a","kind":"rectangle","x":10,"y":10,"width":10,"height":10,"frameId":"f"},
      {"id":"b","kind":"rectangle","x":30,"y":10,"width":10,"height":10,"frameId":"f"}])"));
  const Json answer =
      s.op(Json{{"op", "style"}, {"ids", {"f", "a"}}, {"withChildren", true},
                {"edits", J(R"([{"do":"listAdd","key":"tags","item":"t"}])")}});
  EXPECT_EQ(changed_ids(answer), (std::set<std::string>{"f", "a", "b"}));
  EXPECT_EQ(record(s, "a")["tags"], J(R"(["t"])"));
}

TEST(ElementOp, AStyleStepNeverRewritesAnId) {
  Session s = rects(1);
  const std::string before = s.document().dump();
  const Json answer = s.op(Json{{"op", "style"}, {"ids", {"r0"}},
                                {"edits", J(R"([{"do":"set","fields":{"id":"zz"}}])")}});
  EXPECT_TRUE(changed_ids(answer).empty());
  EXPECT_EQ(s.document().dump(), before);
  EXPECT_TRUE(s.node("r0"));
}

TEST(ElementOp, ConvertWebSizeAndErrors) {
  Session s = open_elements(J(R"([
      {"id":"s","kind":"star","x":0,"y":0,"width":10,"height":10},
      {"id":"p","kind":"image","x":20,"y":0,"width":10,"height":10},
      {"id":"w","kind":"web","x":40,"y":0,"width":10,"height":10,"link":"a","name":"a"}])"));
  const std::string before = s.document().dump();
  EXPECT_EQ(s.op(J(R"({"op":"convert","kind":"star","ids":["s"]})")), J(R"({"error":"kind?"})"));
  EXPECT_EQ(s.op(J(R"({"op":"webSize","width":800,"ids":["w"]})")), J(R"({"error":"size?"})"));
  EXPECT_EQ(s.op(J(R"({"op":"replaceFile","from":"a"})")),
            J(R"({"error":"replaceFile needs from and to"})"));
  EXPECT_EQ(s.document().dump(), before);

  EXPECT_EQ(changed_ids(s.op(J(R"({"op":"convert","ids":["s","p"]})"))),
            (std::set<std::string>{"s"}));
  EXPECT_EQ(record(s, "s")["kind"], "rectangle");
  s.op(J(R"({"op":"webSize","width":800,"height":600,"ids":["w","p"]})"));
  EXPECT_EQ(record(s, "w")["width"], 800);
  EXPECT_EQ(record(s, "p")["width"], 10);
  s.op(J(R"({"op":"webAddress","link":"","ids":["w"]})"));
  EXPECT_EQ(record(s, "w")["link"], "");
  EXPECT_FALSE(record(s, "w").contains("name"));
}

TEST(ElementOp, SetSizeKeepsTheAspectWhereLocked) {
  struct Case {
    const char* name;
    const char* element;
    const char* request;
    double width;
    double height;
  };
  const Case cases[] = {
      {"picture locks", R"({"kind":"image","width":400,"height":300})", R"({"w":200})", 200, 150},
      {"rectangle free", R"({"kind":"rectangle","width":400,"height":300})", R"({"w":200})", 200,
       300},
      {"picture unlocked", R"({"kind":"image","width":400,"height":300,"aspectLocked":false})",
       R"({"w":200})", 200, 300},
      {"h decides", R"({"kind":"image","width":400,"height":300})", R"({"w":10,"h":30})", 40, 30},
      // A flat locked element has no ratio: its width stays finite and unchanged.
      {"zero height", R"({"kind":"image","width":400,"height":0})", R"({"h":50})", 400, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json element = J(c.element);
    element["id"] = "e";
    element["x"] = 0;
    element["y"] = 0;
    Session s = open_elements(Json::array({element}));
    Json request = J(c.request);
    request["op"] = "setSize";
    request["ids"] = {"e"};
    s.op(request);
    const Json rec = record(s, "e");
    EXPECT_NEAR(rec["width"].get<double>(), c.width, 1e-4) << rec.dump();
    EXPECT_NEAR(rec["height"].get<double>(), c.height, 1e-4) << rec.dump();
  }
  const double pi = std::numbers::pi;
  for (const auto& [degrees, angle] : std::vector<std::pair<double, double>>{
           {90, -pi / 2}, {-90, pi / 2}, {180, -pi}, {-180, -pi}, {540, -pi}}) {
    SCOPED_TRACE(degrees);
    Session s = rects(1);
    s.op(Json{{"op", "setSize"}, {"ids", {"r0"}}, {"degrees", degrees}});
    EXPECT_NEAR(record(s, "r0")["angle"].get<double>(), angle, 1e-5);
  }
  Session s = rects(2);
  s.op(J(R"({"op":"setSize","each":{"r1":{"h":50},"r0":{"w":30},"zz":{"w":1}}})"));
  EXPECT_EQ(record(s, "r0")["width"], 30);
  EXPECT_EQ(record(s, "r1")["height"], 50);
  EXPECT_TRUE(changed_ids(s.op(J(R"({"op":"setSize","ids":["r0"],"w":30})"))).empty());
}

TEST(ElementOp, LockHideAndUnlock) {
  Session s = rects(2);
  s.op(J(R"({"op":"setLocked","ids":["r0"],"locked":true})"));
  Json answer = s.op(J(R"({"op":"setLocked","ids":["r0","r1"],"selection":["r0","r1"]})"));
  EXPECT_EQ(answer["locked"], false);
  EXPECT_EQ(answer["selection"], J(R"(["r0","r1"])"));
  answer = s.op(J(R"({"op":"setLocked","ids":["r0","r1"],"selection":["r0"]})"));
  EXPECT_EQ(answer["locked"], true);
  EXPECT_EQ(answer["selection"], Json::array());
  EXPECT_EQ(record(s, "r1")["locked"], true);
  EXPECT_EQ(changed_ids(s.op(J(R"({"op":"unlockAll"})"))), (std::set<std::string>{"r0", "r1"}));
  EXPECT_TRUE(changed_ids(s.op(J(R"({"op":"unlockAll"})"))).empty());

  answer = s.op(J(R"({"op":"setHidden","ids":["r0"],"hidden":false})"));
  EXPECT_EQ(answer["hidden"], false);
  EXPECT_NE(record(s, "r0").value("hidden", false), true);
  answer = s.op(J(R"({"op":"setHidden","ids":["r0"]})"));
  EXPECT_EQ(answer["hidden"], true);
  EXPECT_EQ(record(s, "r0")["hidden"], true);
}

TEST(ElementOp, RateOnlyPictures) {
  Session s = open_elements(J(R"([
      {"id":"p","kind":"image","x":0,"y":0,"width":10,"height":10},
      {"id":"n","kind":"note","x":20,"y":0,"width":10,"height":10}])"));
  s.op(J(R"({"op":"rate","ids":["p","n"],"rating":7})"));
  EXPECT_EQ(record(s, "p")["rating"], 5);
  EXPECT_FALSE(record(s, "n").contains("rating"));
  for (const char* rating : {"-2", "4.5"}) {
    s.op(J(R"({"op":"rate","ids":["p"],"rating":3})"));
    s.op(Json{{"op", "rate"}, {"ids", {"p"}}, {"rating", J(rating)}});
    EXPECT_FALSE(record(s, "p").contains("rating")) << rating;
  }
}

TEST(ElementOp, RenameForms) {
  Session s = open_elements(J(R"([
      {"id":"c","kind":"image","x":40,"y":0,"width":10,"height":10},
      {"id":"a","kind":"image","x":0,"y":0,"width":10,"height":10,"autoNamed":true},
      {"id":"b","kind":"image","x":20,"y":0,"width":10,"height":10,"name":"draft-draft"}])"));
  s.op(J(R"({"op":"rename","ids":["c","a","b"],"template":"Shot $n of $N"})"));
  EXPECT_EQ(record(s, "a")["name"], "Shot 1 of 3");
  EXPECT_EQ(record(s, "b")["name"], "Shot 2 of 2");
  EXPECT_EQ(record(s, "c")["name"], "Shot 3 of 1");
  EXPECT_FALSE(record(s, "a").contains("autoNamed"));

  s.op(J(R"({"op":"rename","ids":["a","b"],"name":"  Hero "})"));
  EXPECT_EQ(record(s, "a")["name"], "Hero");
  s.op(J(R"({"op":"rename","ids":["a"],"name":""})"));
  EXPECT_FALSE(record(s, "a").contains("name"));
  s.op(J(R"({"op":"rename","ids":["a"],"template":"$& v2"})"));
  EXPECT_EQ(record(s, "a")["name"], "Image v2");
  s.op(J(R"({"op":"rename","names":{"b":"draft-draft"}})"));
  s.op(J(R"({"op":"rename","ids":["b"],"template":"final","match":"draft"})"));
  EXPECT_EQ(record(s, "b")["name"], "final-final");

  s.op(J(R"({"op":"rename","names":{"a":"x"}})"));
  const Json answer = s.op(J(R"({"op":"rename","names":{"a":"x","c":"y","q":"z"},"ifChanged":true})"));
  EXPECT_EQ(changed_ids(answer), (std::set<std::string>{"c"}));
  EXPECT_EQ(record(s, "c")["name"], "y");
}

TEST(ElementOp, ReplaceFileChangesExactlyTheUsers) {
  Session s = open_elements(J(R"([
      {"id":"a","kind":"image","x":0,"y":0,"width":10,"height":10,"file":"one.png"},
      {"id":"b","kind":"image","x":20,"y":0,"width":10,"height":10,"file":"two.png"}])"));
  const Json answer = s.op(J(R"({"op":"replaceFile","from":"one.png","to":"new.png"})"));
  EXPECT_EQ(changed_ids(answer), (std::set<std::string>{"a"}));
  EXPECT_EQ(record(s, "a")["file"], "new.png");
  EXPECT_EQ(record(s, "b")["file"], "two.png");
}

TEST(ElementOp, PasteStyleAndLaterSubsystems) {
  Session s = rects(1);
  s.op(J(R"({"op":"pasteStyle","ids":["r0"],"style":{"opacity":0.5,"fillColor":"#00FF00FF"}})"));
  EXPECT_EQ(record(s, "r0")["fillColor"], "#00FF00FF");
  const std::string before = s.document().dump();
  EXPECT_TRUE(s.op(J(R"({"op":"pasteStyle","ids":["r0"]})")).contains("changed"));
  for (const char* op : {"eagleUpdate", "swatches"}) {
    SCOPED_TRACE(op);
    const Json answer = s.op(Json{{"op", op}, {"ids", {"r0"}}});
    EXPECT_TRUE(answer.contains("error"));
    EXPECT_EQ(s.document().dump(), before);
  }
}

}  // namespace
}  // namespace element_op_test
}  // namespace zefra_core::session
