// Journalled edits on documents of different sizes: 1,000 nodes inserted, moved and removed inside
// one journal, then the change log asked what changed. Sizes are the documents' node counts; the
// cost should follow the 1,000 edited nodes, not the document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "quadrel_doc/document.hpp"

namespace {

using quadrel_doc::Document;
using quadrel_doc::NodeId;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;

constexpr std::uint64_t kEdited = 1000;
constexpr std::uint64_t kPerFrame = 100;
constexpr std::size_t kParents = 10;

// One page holding frames of 100 rectangles each, `size` nodes in all.
Document board(std::uint64_t size) {
  Document d = Document::make_new("bench");
  const NodeId page = d.add_page("Page");
  std::uint64_t id = 2;
  NodeId frame;
  while (id <= size) {
    if ((id - 2) % (kPerFrame + 1) == 0) {
      frame = NodeId{id};
      (void)d.insert(page, Node::make(frame, NodeKind::Frame{}));
    } else {
      (void)d.insert(frame, Node::make(NodeId{id}, NodeKind::Rectangle{}));
    }
    ++id;
  }
  return d;
}

void JournalledEdits(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  Document d = board(size);
  std::vector<NodeId> frames;
  // The same ten frames receive the edits in every size, so that only the document size differs.
  for (const auto& [id, n] : d.nodes()) {
    if (n.kind.is<NodeKind::Frame>() && frames.size() < kParents) frames.push_back(id);
  }
  const std::uint64_t first_new = d.next_id + 1;
  std::vector<NodeId> changed, removed;
  bool answered = false;
  for (auto _ : state) {
    const std::uint64_t since = d.dirty.revision;
    d.begin_journal();
    for (std::uint64_t i = 0; i < kEdited; ++i) {
      (void)d.insert(frames[i % frames.size()],
                     Node::make(NodeId{first_new + i}, NodeKind::Ellipse{}));
    }
    for (std::uint64_t i = 0; i < kEdited; ++i) {
      (void)d.reparent_at(NodeId{first_new + i}, frames[(i * 7 + 3) % frames.size()], 0, {});
    }
    for (std::uint64_t i = 0; i < kEdited; ++i) (void)d.remove(NodeId{first_new + i});
    answered = d.dirty_changes_since(since, changed, removed);
    benchmark::DoNotOptimize(changed);

    state.PauseTiming();
    quadrel_doc::Journal j = std::move(*d.journal);
    d.journal.reset();
    d.restore(std::move(j));
    state.ResumeTiming();
  }
  state.counters["answered"] = answered ? 1 : 0;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEdited * 3));
}
BENCHMARK(JournalledEdits)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The change-log question alone, after 1,000 node changes.
void ChangesSince(benchmark::State& state) {
  Document d = board(static_cast<std::uint64_t>(state.range(0)));
  const std::uint64_t since = d.dirty.revision;
  for (std::uint64_t i = 0; i < kEdited; ++i) d.get_mut(NodeId{2 + i});
  std::vector<NodeId> changed, removed;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.dirty_changes_since(since, changed, removed));
  }
}
BENCHMARK(ChangesSince)->Arg(1000)->Arg(100000);

}  // namespace
