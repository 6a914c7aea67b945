// Launch arguments, scripted runs, data roots, the memory profile and the menu keys.
#include <gtest/gtest.h>

#include "tessary_app/launch.hpp"
#include "tessary_app/memory_profile.hpp"
#include "tessary_app/menus.hpp"

namespace tessary_app {
namespace {

TEST(Launch, ArgFindsTheValueAfterTheFirstOccurrenceOnly) {
  const std::vector<std::string> args{"tessary", "--board", "/a", "--board", "/b", "--last"};
  EXPECT_EQ(arg(args, "--board"), "/a");
  EXPECT_EQ(arg(args, "--last"), std::nullopt);  // the last argument has no value
  EXPECT_EQ(arg(args, "--none"), std::nullopt);
}

TEST(Launch, ScriptedByAnyExactFlagEvenAsAnotherFlagsValue) {
  struct Case {
    std::vector<std::string> args;
    bool scripted;
  };
  const Case cases[] = {
      {{"tessary"}, false},
      {{"tessary", "--board", "/x"}, false},
      {{"tessary", "--shots", "/out"}, true},
      {{"tessary", "--board", "--opentime"}, true},
      {{"tessary", "--SHOTS"}, false},
      {{"tessary", "--shots="}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Launch::replace(c.args, {});
    EXPECT_EQ(scripted(), c.scripted);
  }
  Launch::replace({"tessary"}, {});
}

TEST(Launch, ScriptedRootsLieInTheSandboxUnderTmpdir) {
  const Roots r = rootsFor(true, {{"TMPDIR", "/t"}});
  EXPECT_EQ(r.root, Path("/t/ZefraNativeScripted"));
  EXPECT_EQ(r.caches, Path("/t/ZefraNativeScripted/Caches"));
  EXPECT_EQ(r.boardsDir, Path("/t/ZefraNativeScripted/Boards"));
  EXPECT_EQ(r.cacheDir, Path("/t/ZefraNativeScripted/Caches/ZefraNativeSpike"));
  EXPECT_EQ(rootsFor(true, {{"TMPDIR", "/t"}, {"ZEFRA_CACHES_DIR", "/c"}}).cachesDir, Path("/c"));
  const Roots normal = rootsFor(false, {{"TMPDIR", "/t"}});
  EXPECT_TRUE(normal.sandbox.empty());
  EXPECT_NE(normal.root.string().find("Tessary"), std::string::npos);
}

TEST(MemoryProfile, ChoosesByMemoryAndDevice) {
  using memory_profile::Machine;
  struct Case {
    Machine m;
    std::optional<std::string> override;
    const char* profile;
  };
  const Case cases[] = {
      {{8, std::string("Apple M1"), true, 5}, {}, "low"},
      {{8.5, std::nullopt, true, 0}, {}, "low"},
      {{16, std::string("Apple M1"), true, 10}, {}, "normal"},
      {{31, std::nullopt, true, 0}, {}, "high"},
      {{64, std::string("Intel Iris"), true, 1.5}, {}, "low"},
      {{32, std::string("Radeon"), false, 2}, {}, "low"},
      {{32, std::string("Radeon"), false, 4}, {}, "high"},
      {{8, std::nullopt, true, 0}, std::string("high"), "high"},
      {{8, std::nullopt, true, 0}, std::string("odd"), "odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m.ramGB);
    EXPECT_EQ(memory_profile::choose(c.m, c.override), c.profile);
  }
  EXPECT_EQ(memory_profile::variables("low").size(), 6u);
  EXPECT_EQ(memory_profile::variables("high").at("CE_POOL1024"), "12");
  EXPECT_TRUE(memory_profile::variables("odd").empty());
  EXPECT_EQ(memory_profile::line("low", {8, std::nullopt, true, 0}),
            "memory profile: low (RAM 8 GB, GPU ?, working set 0.0 GB)");
}

TEST(Menus, KeysMapCommandToCtrlAndControlToMeta) {
  using Menus::Command;
  struct Case {
    Command c;
    const char* keys;
  };
  const Case cases[] = {
      {{"Redo", "redo:", "z", Menus::shift | Menus::cmd}, "Ctrl+Shift+z"},
      {{"Use as Mask", "useAsMask:", "m", Menus::ctrl | Menus::cmd}, "Meta+Ctrl+m"},
      {{"Union Selection", "booleanUnion:", "u", Menus::opt | Menus::shift}, "Alt+Shift+u"},
      {{"Delete", "delete:", ""}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c.title);
    EXPECT_EQ(Menus::shortcut(k.c), k.keys);
  }
  // "Add Link" and "Link…" send one action; every group item has an action.
  EXPECT_EQ(Menus::arrange()[5].action, Menus::arrange()[6].action);
  for (const auto* g : {&Menus::clipboard(), &Menus::select(), &Menus::styles(), &Menus::arrange(),
                        &Menus::vector(), &Menus::order(), &Menus::flip(), &Menus::text(),
                        &Menus::align(), &Menus::zoom(), &Menus::toggles()}) {
    for (const Command& c : *g) EXPECT_EQ(c.action.back(), ':') << c.title;
  }
}

}  // namespace
}  // namespace tessary_app
