// The C interface's frame seen from inside the library: the fault line and fallback of the
// guarded frame, the rollback and repair of a session after a fault, the shell's text callbacks,
// the routing of names requests and the last mode-switch counts. Including ce.h here also
// compiles it as C++.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core_ffi/frame.hpp"
#include "core_ffi/plan.hpp"
#include "core_ffi/session.hpp"
#include "core_ffi/workspace.hpp"
#include "quadrel_doc/node.hpp"
#include "zefra_engine/ce.h"

namespace {

namespace ffi = zefra_engine::core_ffi;
using ffi::Json;

// The answer text of an export, freed.
std::string take(char* text) {
  std::string out = text ? text : "<null>";
  ce_core_string_free(text);
  return out;
}

struct Thrown {};

TEST(Guarded, ReportsTheFaultOnOneLineAndAnswersTheFallback) {
  struct Case {
    const char* what;
    void (*fault)();
    std::string line;
  };
  const Case cases[] = {
      {"a standard exception", [] { throw std::runtime_error("index out of range"); },
       "engine: ce_test failed (a panic, caught): index out of range\n"},
      {"a text", [] { throw "lost"; }, "engine: ce_test failed (a panic, caught): lost\n"},
      {"anything else", [] { throw Thrown{}; }, "engine: ce_test failed (a panic, caught): \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    const int result = zefra_engine::guarded("ce_test", -1, [&] {
      c.fault();
      return 1;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(zefra_engine::guarded("ce_test", -1, [] { return 7; }), 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

class SessionFault : public testing::Test {
 protected:
  void SetUp() override {
    session = ce_core_open(
        R"({"elements":[{"id":"A","kind":"rectangle","x":10,"y":20,"width":30,"height":40},
                        {"id":"B","kind":"rectangle","x":60,"y":20,"width":30,"height":40}]})");
    ASSERT_NE(session, nullptr);
  }
  void TearDown() override { ce_core_close(session); }

  CeSession* session = nullptr;
};

TEST_F(SessionFault, AFaultedOperationRollsBackAndTheSessionStaysUsable) {
  const std::string before = take(ce_core_board(session));
  // Fails after the change was made, before it became a step.
  session->session.fault_hook = [](std::string_view stage) {
    if (stage == "record") throw std::runtime_error("stage record");
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(ce_core_op(session, R"({"op":"set","changes":[{"id":"A","x":500}]})"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "engine: ce_core_op failed (a panic, caught): stage record\n");
  EXPECT_EQ(take(ce_core_board(session)), before);

  session->session.fault_hook = nullptr;
  const Json answer =
      Json::parse(take(ce_core_op(session, R"({"op":"set","changes":[{"id":"A","x":500}]})")));
  ASSERT_TRUE(answer.contains("step"));
  EXPECT_NE(take(ce_core_board(session)), before);
  EXPECT_NE(take(ce_core_undo(session, answer["step"].get<std::uint64_t>(), false)), "<null>");
  EXPECT_EQ(take(ce_core_board(session)), before);
}

TEST_F(SessionFault, RecoveryClearsTheKeepFlag) {
  ce_core_keep_next(session, true);
  session->session.fault_hook = [](std::string_view) { throw std::runtime_error("any"); };
  testing::internal::CaptureStderr();
  EXPECT_EQ(ce_core_op(session, R"({"op":"set","changes":[{"id":"A","x":1}]})"), nullptr);
  testing::internal::GetCapturedStderr();
  session->session.fault_hook = nullptr;
  EXPECT_TRUE(ce_core_patch_quiet(
      session, R"([{"id":"A","kind":"rectangle","x":5,"y":20,"width":30,"height":40}])"));
  EXPECT_EQ(ce_core_last_step(session), 0u);
}

TEST_F(SessionFault, RefusalsWriteNothingAndRunNoRepair) {
  const std::string before = take(ce_core_board(session));
  session->session.fault_hook = [](std::string_view) { throw std::runtime_error("ran"); };
  testing::internal::CaptureStderr();
  EXPECT_EQ(ce_core_op(session, "{\"op\":\"set\"} trailing"), nullptr);
  EXPECT_EQ(ce_core_op(session, nullptr), nullptr);
  EXPECT_FALSE(ce_core_patch_quiet(session, R"({"id":"A"})"));
  EXPECT_FALSE(ce_core_patch_quiet(session, R"([{"id":"nobody","kind":"rectangle"}])"));
  EXPECT_EQ(ce_core_undo(session, 42, false), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(take(ce_core_board(session)), before);
}

// One registration per process: the callbacks behave as the test sets them.
struct Shell {
  static inline bool write = true;
  static inline std::string last;
  static inline double last_limit = 0;
  static void measure(const char* element, double max_width, double* w, double* h) {
    last = element;
    last_limit = max_width;
    if (write) {
      *w = 120.5;
      *h = 18.25;
    }
  }
  static void other_measure(const char*, double, double* w, double* h) {
    *w = 1;
    *h = 1;
  }
  static void baseline(const char*, double, double box_height, double* out) {
    if (write) *out = box_height * 0.5;
  }
};

TEST(TextCallbacks, AdaptersUseTheFirstRegisteredFunctions) {
  quadrel_doc::node::Node text =
      quadrel_doc::node::Node::make(quadrel_doc::NodeId{3}, quadrel_doc::node::NodeKind::Text{});
  text.kind.get_if<quadrel_doc::node::NodeKind::Text>()->props.content = "Hello";

  // Before registration the adapters answer their defaults.
  EXPECT_EQ(ffi::measure_with_shell(text, true, 50), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(ffi::baseline_with_shell(text, 50, 30), 30.0f);

  ce_core_set_text_measure(&Shell::measure);
  ce_core_set_text_measure(&Shell::other_measure);
  ce_core_set_text_baseline(&Shell::baseline);
  EXPECT_EQ(ffi::text_measure(), &Shell::measure);

  Shell::write = true;
  EXPECT_EQ(ffi::measure_with_shell(text, true, 50), std::make_pair(120.5f, 18.25f));
  EXPECT_EQ(Shell::last_limit, 50.0);
  const Json record = Json::parse(Shell::last);
  EXPECT_EQ(record["id"], "measure");
  EXPECT_EQ(record["kind"], "text");
  EXPECT_EQ(record["text"], "Hello");
  EXPECT_EQ(ffi::measure_with_shell(text, false, 50).first, 120.5f);
  EXPECT_EQ(Shell::last_limit, -1.0);
  EXPECT_EQ(ffi::baseline_with_shell(text, 50, 30), 15.0f);

  // Callbacks that write nothing leave the defaults of the out values.
  Shell::write = false;
  EXPECT_EQ(ffi::measure_with_shell(text, true, 50), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(ffi::baseline_with_shell(text, 50, 30), 30.0f);
}

TEST(NamesRoute, ChoosesTheHandlerByTheOp) {
  using R = ffi::NamesRoute;
  const std::pair<const char*, R> cases[] = {
      {R"({"op":"zefraPlan"})", R::ZefraPlan},
      {R"({"op":"eagle"})", R::Eagle},
      {R"({"op":"eagleFolders"})", R::Eagle},
      {R"({"op":"eagl"})", R::Names},
      {R"({"op":"Eagle"})", R::Names},
      {R"({"op":"pocket"})", R::Pocket},
      {R"({"op":"pocketLayout"})", R::Pocket},
      {R"({"op":"pockets"})", R::Names},
      {R"({"op":"pocketLayoutX"})", R::Names},
      {R"({"op":"lensNav"})", R::LensNav},
      {R"({"op":"direction"})", R::Direction},
      {R"({"op":"lens"})", R::Lens},
      {R"({"op":"lensAnatomy"})", R::Lens},
      {R"({"op":"lensFilter"})", R::Lens},
      {R"({"op":"lensX"})", R::Names},
      {R"({"op":"candidate"})", R::Names},
      {R"({"op":5})", R::Names},
      {R"({})", R::Names},
      {R"(["eagle"])", R::Names},
      {R"("eagle")", R::Names},
  };
  for (const auto& [request, route] : cases) {
    SCOPED_TRACE(request);
    EXPECT_EQ(ffi::names_route(Json::parse(request)), route);
  }
}

TEST(WorkspaceExports, NamingRequestsAndTheTreeAnswer) {
  EXPECT_EQ(Json::parse(take(ce_workspace_names(
                R"({"op":"candidate","name":"Board","ext":"zefraboard","n":3})"))),
            Json::parse(R"({"file":"Board 3.zefraboard"})"));
  EXPECT_EQ(take(ce_workspace_names(R"({"op":"eagleList"})")), "<null>");
  CeWorkspace* w = ce_workspace_open(R"(["/b/One.zefraboard"])");
  EXPECT_EQ(Json::parse(take(ce_workspace_call(w, R"({"op":"order"})"))),
            Json::parse(R"({"order":["/b/One.zefraboard"]})"));
  const Json changed =
      Json::parse(take(ce_workspace_call(w, R"({"op":"newFolder","id":"F","name":"Work"})")));
  EXPECT_TRUE(changed["index"].is_string());
  EXPECT_EQ(changed["state"]["folders"][0]["name"], "Work");
  ce_workspace_free(w);
}

TEST(LastFlights, EachPairIsReportedOnce) {
  ffi::store_flights(12, 40);
  EXPECT_EQ(ffi::last_flights(), std::make_pair(std::uint64_t{12}, std::uint64_t{40}));
  EXPECT_EQ(ffi::last_flights(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

TEST(Output, RefusesTextHoldingANulAndArraysGoBackToTheirFree) {
  EXPECT_EQ(ffi::output(std::string_view("a\0b", 3)), nullptr);
  EXPECT_EQ(take(ffi::output("ab")), "ab");
  const double items[3] = {1, 2, 3};
  double* copy = ffi::doubles_out(items);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[2], 3.0);
  ce_doubles_free(copy, 3);
  EXPECT_EQ(ffi::doubles_out({}), nullptr);
}

}  // namespace
