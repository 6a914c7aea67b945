// One board read both ways: by the shell's records and by the board library's conversion. The
// library turns the board into its document and back; the shell must read every key of the
// library's answer to the same element, and the library must keep every key the shell writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/element_json.hpp"
#include "zefra_core/zefra/board.hpp"

namespace tessary_core {
namespace {

using nlohmann::json;

// A board of every element family the library models, with values it keeps exactly. Its plain
// fill and radius are those both sides derive from the design lists. The note leaves out its
// weight, which both sides must take as 500 (the library once read it as 400).
const char* kBoard = R"({
  "version": 1,
  "camera": {"originX": 10, "originY": 20, "zoom": 1.5},
  "guides": [{"id": "G1", "vertical": true, "pos": 40}],
  "elements": [
    {"id": "r1", "kind": "rectangle", "x": 10, "y": 20, "width": 100, "height": 50,
     "angle": 0.25, "opacity": 0.5, "fillColor": "#112233FF", "strokeColor": "#00FF00FF",
     "strokeWidth": 3, "cornerRadius": 1, "name": "Box", "locked": true,
     "fills": [{"type": "solid", "color": "#112233FF", "blend": "screen"},
               {"type": "linear", "stops": [{"pos": 0, "color": "#000000FF"},
                                            {"pos": 1, "color": "#FFFFFFFF"}],
                "handles": [[0.5, 0], [0.5, 1], [0, 0]]}],
     "strokeAlign": "center", "strokeCap": "round", "strokeJoin": "bevel",
     "cornerRadii": [1, 2, 3, 4], "cornerSmoothing": 0.6, "blendMode": "multiply",
     "effects": [{"type": "dropShadow", "color": "#00000040", "x": 0, "y": 4, "blur": 8,
                  "spread": 0, "visible": true, "behind": false}],
     "styleRefs": {"fill": "s1"}},
    {"id": "e1", "kind": "ellipse", "x": 0, "y": 0, "width": 20, "height": 20,
     "arc": [0, 0.5, 0]},
    {"id": "s1", "kind": "star", "x": 0, "y": 0, "width": 20, "height": 20, "pointCount": 6,
     "innerRadius": 0.5},
    {"id": "t1", "kind": "text", "x": 5, "y": 5, "width": 200, "height": 30, "text": "Hello",
     "fontSize": 24, "fontFamily": "serif", "textAlign": "center", "verticalAlign": "middle",
     "fontWeight": 700, "italic": true, "lineHeight": {"percent": {"_0": 120}},
     "letterSpacing": 0.5, "textCase": "upper", "textDecoration": "underline",
     "textResize": "height", "maxLines": 2,
     "textRuns": [{"start": 0, "end": 2, "style": {"family": "Inter", "weight": 400,
        "italic": false, "size": 20, "lineHeight": {"auto": {}}, "letterSpacing": 0,
        "color": "#FF0000FF", "textCase": "original", "decoration": "none", "features": {}}}],
     "textLists": [{"start": 0, "end": 5, "kind": "numbered", "level": 1}],
     "paragraph": {"indent": 4, "listSpacing": 2, "hangingList": true}},
    {"id": "n1", "kind": "note", "x": 0, "y": 100, "width": 150, "height": 150,
     "text": "Note", "fillColor": "#FFEE88FF"},
    {"id": "p1", "kind": "image", "x": 300, "y": 0, "width": 64, "height": 48,
     "file": "media/p1.png", "crop": [[0.1, 0.2], [0.5, 0.5]], "rating": 3,
     "tags": ["sky"], "hidden": true},
    {"id": "l1", "kind": "arrow", "x": 0, "y": 0, "width": 100, "height": 50,
     "points": [[0, 0], [100, 50]], "endArrowhead": "triangle", "route": "elbow",
     "startBinding": "r1", "endBinding": "e1"},
    {"id": "v1", "kind": "vector", "x": 0, "y": 0, "width": 10, "height": 10,
     "vector": {"vertices": [{"pos": {"x": 0, "y": 0}, "corner_radius": 0, "mirror": "None"},
                             {"pos": {"x": 10, "y": 10}, "corner_radius": 0, "mirror": "Angle"}],
                "segments": [{"a": 0, "b": 1, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}}],
                "regions": []}}
  ]
})";

// The library's board JSON for a board JSON: into its document and back out.
json throughLibrary(const json& board) {
  auto doc = zefra_core::zefra::board_to_document(board);
  EXPECT_TRUE(doc) << doc.error();
  if (!doc) return json();
  return zefra_core::zefra::document_to_board(doc->document, doc->page);
}

BoardDocument shellRead(const json& board) {
  Result<BoardRead> r = readBoardValue(board);
  EXPECT_TRUE(r) << r.error();
  return r ? r->board : BoardDocument{};
}

json shellWrite(const BoardDocument& b) {
  Result<std::string> text = boardJson(b);
  EXPECT_TRUE(text) << text.error();
  return text ? json::parse(*text) : json();
}

const json& elementById(const json& board, const std::string& id) {
  for (const json& e : board.at("elements")) {
    if (e.at("id") == id) return e;
  }
  static const json none;
  ADD_FAILURE() << "no element " << id;
  return none;
}

TEST(BoardAgreement, ShellReadsTheLibrarysAnswerToTheSameElements) {
  const BoardDocument shell = shellRead(json::parse(kBoard));
  const json library = throughLibrary(shellWrite(shell));
  const BoardDocument back = shellRead(library);
  EXPECT_EQ(back.camera, shell.camera);
  EXPECT_EQ(back.guides, shell.guides);
  ASSERT_EQ(back.elements.size(), shell.elements.size());
  for (const CanvasElement& e : shell.elements) {
    SCOPED_TRACE(e.id());
    auto it = std::find_if(back.elements.begin(), back.elements.end(),
                           [&](const CanvasElement& b) { return b.id() == e.id(); });
    ASSERT_NE(it, back.elements.end());
    // Compared through the written form, so a difference names its key.
    EXPECT_EQ(json::parse(*elementJson(*it)), json::parse(*elementJson(e)));
  }
}

TEST(BoardAgreement, LibraryKeepsEveryKeyTheShellWrites) {
  const json library = throughLibrary(json::parse(kBoard));
  const json again = throughLibrary(shellWrite(shellRead(library)));
  for (const json& e : library.at("elements")) {
    const std::string id = e.at("id");
    SCOPED_TRACE(id);
    const json& other = elementById(again, id);
    for (auto it = e.begin(); it != e.end(); ++it) {
      SCOPED_TRACE(it.key());
      ASSERT_TRUE(other.contains(it.key()));
      EXPECT_EQ(other.at(it.key()), it.value());
    }
    EXPECT_EQ(other.size(), e.size());
  }
}

}  // namespace
}  // namespace tessary_core
