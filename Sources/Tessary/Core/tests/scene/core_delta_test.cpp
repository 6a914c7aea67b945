#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessary_core/core_delta.hpp"
#include "tessary_core/element_json.hpp"

namespace tessary_core {
namespace core_delta_test {
namespace {

CanvasElement el(const std::string& id, double x = 0) {
  CanvasElement e(id, CanvasElement::Kind::rectangle);
  e.set_x(x);
  return e;
}

// An element record as the board library writes it.
std::string rec(const std::string& id, CanvasElement::Kind kind = CanvasElement::Kind::rectangle,
                double x = 0) {
  CanvasElement e(id, kind);
  e.set_x(x);
  return elementJson(e).value();
}
const auto kNote = CanvasElement::Kind::note;

BoardDocument boardOf(const std::vector<std::string>& ids) {
  BoardDocument b;
  for (const auto& id : ids) b.elements.push_back(el(id));
  return b;
}

std::vector<std::string> idsOf(const BoardDocument& b) {
  std::vector<std::string> out;
  for (const auto& e : b.elements) out.push_back(e.id());
  return out;
}

CoreDelta read(const std::string& text) {
  Result<CoreDelta> d = readCoreDelta(text);
  EXPECT_TRUE(d.ok()) << text << ": " << (d.ok() ? std::string() : d.error());
  return d.ok() ? std::move(d).value() : CoreDelta{};
}

// Packs geometry records as the board library does.
struct Packer {
  std::vector<std::uint8_t> bytes;
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void text(const std::optional<std::string>& s) {
    if (!s) return u32(0xFFFFFFFFu);
    u32(static_cast<std::uint32_t>(s->size()));
    bytes.insert(bytes.end(), s->begin(), s->end());
  }
  void geo(const std::string& id, double x, double y, double w, double h) {
    text(id);
    for (double d : {x, y, w, h, 0.0}) f64(d);
    text(std::nullopt);
    u32(0);
    text(std::nullopt);
  }
  std::string base64() const {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t n = bytes[i] << 16;
      if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
      if (i + 2 < bytes.size()) n |= bytes[i + 2];
      out += k[(n >> 18) & 63];
      out += k[(n >> 12) & 63];
      out += i + 1 < bytes.size() ? k[(n >> 6) & 63] : '=';
      out += i + 2 < bytes.size() ? k[n & 63] : '=';
    }
    return out;
  }
};

TEST(CoreDeltaRead, EveryKeyReadsWithItsType) {
  const CoreDelta d = read(R"({"changed":[)" + rec("A", kNote) + R"(],"removed":["B"],
    "order":["A"],"place":[["X"],["Y",null],["Z","A","ignored"]],"selection":["A"],"step":7,
    "exact":true,"vectorKeys":{"A":"k"},"vectorKept":{},"textStyles":[],"dev":[["A"]],
    "shift":{"by":[3,-2],"exact":[["A",1,2],["A",5,6]]},"walls":[{"cat":"red","count":4}],
    "colour":"ignored"})");
  ASSERT_TRUE(d.changed);
  EXPECT_EQ(d.changed->at(0).kind(), CanvasElement::Kind::note);
  EXPECT_EQ(*d.step, 7u);
  ASSERT_EQ(d.place->size(), 3u);
  EXPECT_FALSE(d.place->at(1).at(1));
  EXPECT_EQ(*d.place->at(2).at(1), "A");
  EXPECT_EQ(d.shift->dx, 3);
  EXPECT_EQ(d.shift->dy, -2);
  EXPECT_EQ(d.shift->exact.at("A"), (Point{5, 6}));
  EXPECT_TRUE(d.shift->skip.empty());
  EXPECT_FALSE(d.walls->at(0).wall);
  EXPECT_EQ(d.dev->at(0).size(), 1u);
  const CoreDelta empty = read("{}");
  EXPECT_FALSE(empty.changed);
  EXPECT_TRUE(empty.geoList.empty());
  EXPECT_FALSE(read(R"({"step":null})").step);
}

TEST(CoreDeltaRead, AWrongTypedKeyRefusesTheWholeAnswer) {
  for (const char* text : {
           R"({"changed":{"id":"A"}})", R"({"removed":"A"})", R"({"order":[1]})",
           R"({"place":[[1]]})", R"({"selection":"A"})", R"({"step":-1})", R"({"step":1.5})",
           R"({"step":"7"})", R"({"full":[]})", R"({"geo":5})", R"({"exact":1})",
           R"({"vectorKeys":[]})", R"({"textStyles":{}})", R"({"dev":["A"]})",
           R"({"shift":{"by":[3],"exact":[]}})", R"({"shift":{"by":[1,2]}})",
           R"({"shift":{"exact":[]}})", R"({"walls":[{"cat":"red"}]})", R"({"walls":[{"count":1}]})",
           R"({"changed":[{"id":"A","x":"far"}]})", R"([])", R"(not json)"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readCoreDelta(text).ok());
  }
}

TEST(CoreDeltaRead, PackedGeometryKeepsEveryCompleteRecord) {
  Packer p;
  p.geo("A", 1, 2, 3, 4);
  p.geo("B", 5, 6, 7, 8);
  p.geo("C", 9, 9, 9, 9);
  p.bytes.erase(p.bytes.end() - 5, p.bytes.end());  // the last record cut in the middle
  const CoreDelta d = read(R"({"geo":")" + p.base64() + R"("})");
  ASSERT_EQ(d.geoList.size(), 2u);
  EXPECT_EQ(d.geoList[1].id, "B");
  EXPECT_EQ(d.geoList[1].height, 8);
  EXPECT_TRUE(read(R"({"geo":"@@@"})").geoList.empty());
}

TEST(CoreDeltaFacts, IdsAndShiftOnly) {
  Packer p;
  p.geo("G1", 0, 0, 1, 1);
  p.geo("G2", 0, 0, 1, 1);
  const CoreDelta d = read(R"({"changed":[)" + rec("C") + R"(],"geo":")" + p.base64() +
                           R"(","dev":[["D"],[null]]})");
  EXPECT_EQ(d.ids(), (std::vector<std::string>{"C", "G1", "G2", "D"}));
  const std::string shift = R"("shift":{"by":[10,0],"exact":[]})";
  EXPECT_TRUE(read("{" + shift + "}").shiftOnly());
  EXPECT_TRUE(read("{" + shift + R"(,"selection":["A"]})").shiftOnly());
  EXPECT_TRUE(read("{" + shift + R"(,"changed":[]})").shiftOnly());
  EXPECT_FALSE(read("{" + shift + R"(,"order":[]})").shiftOnly());
  EXPECT_FALSE(read("{" + shift + R"(,"textStyles":[]})").shiftOnly());
}

TEST(CoreDeltaShift, ExactSkipAndOffset) {
  const CoreDelta d =
      read(R"({"shift":{"by":[10,5],"exact":[["A",100,200]],"skip":["B"]}})");
  std::vector<CanvasElement> list{el("A"), el("B"), el("C"), el("D")};
  d.shift->apply(list, {"A", "B", "C"});
  EXPECT_EQ(list[0].x(), 100);
  EXPECT_EQ(list[0].y(), 200);
  EXPECT_EQ(list[1].x(), 0);
  EXPECT_EQ(list[2].x(), 10);
  EXPECT_EQ(list[2].y(), 5);
  EXPECT_EQ(list[3].x(), 0);
}

TEST(CoreDeltaApply, RecordsReplaceInPlace) {
  const CoreDelta d = read(R"({"changed":[)" + rec("B", CanvasElement::Kind::rectangle, 9) + "]}");
  const CoreApplied a = applyTouched(d, boardOf({"A", "B", "C"}));
  ASSERT_TRUE(a.touched);
  EXPECT_EQ(*a.touched, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(a.board.elements[1].x(), 9);
  EXPECT_FALSE(a.order);
}

TEST(CoreDeltaApply, RemovalsGiveTheOriginListAndCorrectTheHint) {
  std::vector<std::string> ten;
  for (char c = 'a'; c < 'a' + 10; ++c) ten.emplace_back(1, c);
  const BoardDocument b = boardOf(ten);
  int scans = 0;
  const IndexHint hint = [&](const std::string& id) -> std::optional<std::int64_t> {
    ++scans;
    return id[0] - 'a';
  };
  const CoreDelta d = read(R"({"removed":["c","f"],"changed":[)" + rec("h", kNote) + "]}");
  const CoreApplied a = applyTouched(d, b, hint);
  EXPECT_EQ(*a.order, (std::vector<std::int64_t>{0, 1, 3, 4, 6, 7, 8, 9}));
  EXPECT_FALSE(a.touched);
  EXPECT_EQ(a.board.elements[5].kind(), CanvasElement::Kind::note);
  const CoreApplied missing = applyTouched(read(R"({"removed":["zz"]})"), b);
  EXPECT_EQ(idsOf(missing.board), ten);
  EXPECT_EQ(missing.order->size(), 10u);
}

TEST(CoreDeltaApply, PlacementRowsOneByOneAndInOnePassAgree) {
  // b after a, c after a, d after c ... for nine rows.
  std::string rows = R"([["b","a"],["c","a"],["d","c"],["e","d"],["f","e"],["g","f"],["h","g"],["i","h"],["j","i"]])";
  std::string changed = "[";
  for (char c = 'b'; c <= 'j'; ++c) {
    changed += std::string(c == 'b' ? "" : ",") + rec(std::string(1, c), kNote);
  }
  changed += "]";
  const CoreDelta many = read(R"({"place":)" + rows + R"(,"changed":)" + changed + "}");
  const CoreApplied bulk = applyTouched(many, boardOf({"a", "z"}));
  // One by one, as the rows were applied in sequence.
  BoardDocument seq = boardOf({"a", "z"});
  for (const DeltaRow& row : *many.place) {
    CoreDelta one = many;
    one.place = std::vector<DeltaRow>{row};
    one.changed = std::vector<CanvasElement>{};
    for (const CanvasElement& e : *many.changed) if (e.id() == *row[0]) one.changed->push_back(e);
    seq = applyTouched(one, seq).board;
  }
  EXPECT_EQ(idsOf(bulk.board), idsOf(seq));
  EXPECT_EQ(bulk.order->front(), 0);
  EXPECT_EQ(bulk.order->back(), 1);
  // Two rows after the same anchor: the later lands right after it.
  const CoreDelta two = read(R"({"place":[["X","A"],["Y","A"]],"changed":[)" + rec("X") + "," + rec("Y") + "]}");
  EXPECT_EQ(idsOf(applyTouched(two, boardOf({"A", "B"})).board),
            (std::vector<std::string>{"A", "Y", "X", "B"}));
  const CoreDelta first = read(R"({"place":[["X","nowhere"]],"changed":[)" + rec("X") + "]}");
  const CoreApplied f = applyTouched(first, boardOf({"A"}));
  EXPECT_EQ(idsOf(f.board), (std::vector<std::string>{"X", "A"}));
  EXPECT_EQ(*f.order, (std::vector<std::int64_t>{-1, 0}));
}

TEST(CoreDeltaApply, GeometrySameAndLacks) {
  Packer same;
  same.geo("A", 0, 0, 0, 0);
  const CoreApplied s = applyTouched(read(R"({"geo":")" + same.base64() + R"("})"), boardOf({"Q", "A"}));
  EXPECT_EQ(*s.touched, (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(s.same.empty());
  Packer moved;
  moved.geo("A", 4, 5, 6, 7);
  const CoreApplied m = applyTouched(read(R"({"geo":")" + moved.base64() + R"("})"), boardOf({"A"}));
  EXPECT_EQ(m.board.elements[0].width(), 6);
  Packer lack;
  lack.geo("nobody", 1, 1, 1, 1);
  EXPECT_TRUE(applyTouched(read(R"({"geo":")" + lack.base64() + R"("})"), boardOf({"A"})).lacks);
}

TEST(CoreDeltaApply, OrderAndExact) {
  const BoardDocument b = boardOf({"A", "B", "C"});
  const CoreApplied loose = applyTouched(read(R"({"order":["C","A","C"]})"), b);
  EXPECT_EQ(idsOf(loose.board), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(*loose.order, (std::vector<std::int64_t>{2, 0, 1}));
  const CoreApplied exact = applyTouched(read(R"({"order":["C","A"],"exact":true,"removed":["A"]})"), b);
  EXPECT_EQ(idsOf(exact.board), (std::vector<std::string>{"C"}));
  EXPECT_FALSE(exact.order);
}

TEST(CoreDeltaApply, DevRowsSetOrClearDevelopAndGrade) {
  BoardDocument b = boardOf({"A"});
  const CoreApplied set = applyTouched(read(R"({"dev":[["A","{\"exposure\":1}"]]})"), b);
  ASSERT_TRUE(set.board.elements[0].develop());
  EXPECT_FALSE(set.board.elements[0].grade());
  const CoreApplied cleared = applyTouched(read(R"({"dev":[["A"]]})"), set.board);
  EXPECT_FALSE(cleared.board.elements[0].develop());
}

TEST(CoreDeltaApply, ReplacementsInPlaceOnlyForAnswersThatKeepTheOrder) {
  const BoardDocument b = boardOf({"A", "B", "C"});
  Packer moved;
  moved.geo("C", 4, 5, 6, 7);
  // Whole records, geometry and develop rows become replacements in position order; the list
  // passed in is only read.
  const CoreDelta d = read(R"({"changed":[)" + rec("B", kNote) + R"(],"geo":")" + moved.base64() +
                           R"(","dev":[["A","{\"exposure\":1}"]]})");
  const std::optional<CoreReplaced> r = replacedInPlace(d, b.elements);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->at.size(), 3u);
  EXPECT_EQ(r->at[0].first, 0);
  EXPECT_TRUE(r->at[0].second.develop());
  EXPECT_EQ(r->at[1].second.kind(), kNote);
  EXPECT_EQ(r->at[2].second.width(), 6);
  EXPECT_EQ(b.elements[1].kind(), CanvasElement::Kind::rectangle);
  // The whole-board application agrees with them.
  const CoreApplied a = applyTouched(d, b);
  EXPECT_EQ(*a.touched, (std::vector<std::int64_t>{0, 1, 2}));
  for (const auto& [i, e] : r->at) EXPECT_EQ(a.board.elements[i], e);

  const std::vector<std::string> moving = {
      R"({"removed":["A"]})", R"({"order":["B","A","C"]})",
      R"({"place":[["X","A"]],"changed":[)" + rec("X") + "]}",
      R"({"changed":[)" + rec("nobody") + "]}"};
  for (const std::string& text : moving) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(replacedInPlace(read(text), b.elements));
  }
  const std::optional<CoreReplaced> none = replacedInPlace(read("{}"), b.elements);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->at.empty());
}

TEST(CoreDeltaCompare, LayoutSameIgnoresOnlyAnnotations) {
  CanvasElement a = el("A");
  CanvasElement b = a;
  b.set_name(std::string("named"));
  b.set_rating(std::int64_t{3});
  EXPECT_TRUE(layoutSame(a, b));
  b.set_x(1.0);
  EXPECT_FALSE(layoutSame(a, b));
}

}  // namespace
}  // namespace core_delta_test
}  // namespace tessary_core
