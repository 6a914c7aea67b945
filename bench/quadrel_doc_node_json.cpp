// Reading and writing 100,000 nodes of mixed kinds as document text, next to nlohmann's own parse
// and dump of the same text. Reading a document is nlohmann's parse plus the record reader.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/node.hpp"

namespace {

using quadrel_doc::NodeId;
using quadrel_doc::json_io::TextWriter;
using quadrel_doc::json_io::Value;
namespace node = quadrel_doc::node;
namespace paint = quadrel_doc::paint;
namespace geom = quadrel_doc::geom;

std::vector<node::Node> make_nodes(std::size_t n) {
  std::vector<node::Node> nodes;
  nodes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const NodeId id{i + 1};
    const float x = static_cast<float>(i % 1000) * 12.5f;
    const float y = static_cast<float>(i / 1000) * 7.25f;
    switch (i % 5) {
      case 0: nodes.push_back(node::Node::frame(id, x, y, 300.5f, 200.25f)); break;
      case 1: {
        node::Node r = node::Node::make(id, node::NodeKind::Rectangle{});
        r.transform = geom::Affine::translate(x, y);
        r.size = {120.3f, 80.7f};
        r.fills.push_back(paint::Paint{paint::Solid{{0.2f, 0.4f, 0.6f, 1}}});
        r.corner_radii = {4, 4, 4, 4};
        nodes.push_back(std::move(r));
        break;
      }
      case 2: {
        node::Node t = node::Node::make(id, node::NodeKind::Text{});
        t.transform = geom::Affine::translate(x, y);
        t.size = {240, 32};
        t.name = "Heading " + std::to_string(i);
        t.kind.get_if<node::NodeKind::Text>()->props.content = "The quick brown fox " +
                                                                std::to_string(i);
        nodes.push_back(std::move(t));
        break;
      }
      case 3: {
        node::Node v = node::Node::make(id, node::NodeKind::Vector{});
        v.transform = geom::Affine::translate(x, y);
        v.size = {50, 50};
        geom::Path p{{geom::Path{}.cmds}, geom::FillRule::NonZero};
        p.cmds = {geom::PathCmd::move_to({0, 0}), geom::PathCmd::line_to({50, 0}),
                  geom::PathCmd::cubic_to({50, 25}, {25, 50}, {0, 50}), geom::PathCmd::close()};
        v.kind.get_if<node::NodeKind::Vector>()->paths.push_back(std::move(p));
        nodes.push_back(std::move(v));
        break;
      }
      default: {
        node::Node g = node::Node::make(id, node::NodeKind::Group{});
        g.children = {NodeId{i + 2}, NodeId{i + 3}};
        g.parent = NodeId{1};
        g.opacity = 0.5f;
        g.plugin_data["zefra.role"] = "group";
        nodes.push_back(std::move(g));
      }
    }
  }
  return nodes;
}

// The nodes as the document's "nodes" member holds them: an object keyed by id.
std::string write_nodes(const std::vector<node::Node>& nodes) {
  std::string out;
  out.reserve(nodes.size() * 256);
  TextWriter w(out);
  w.begin_object();
  for (const node::Node& n : nodes) {
    w.key(std::to_string(n.id.value));
    write_text(w, n);
  }
  w.end_object();
  return out;
}

const std::vector<node::Node>& fixture(std::size_t n) {
  static std::map<std::size_t, std::vector<node::Node>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, make_nodes(n)).first;
  return it->second;
}

void BM_RecordTextWriter(benchmark::State& state) {
  const auto& nodes = fixture(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_nodes(nodes);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Reading the records out of an already parsed value: the record layer's own share of reading.
void BM_RecordReader(benchmark::State& state) {
  const std::string text = write_nodes(fixture(static_cast<std::size_t>(state.range(0))));
  const Value v = Value::parse(text);
  for (auto _ : state) {
    std::vector<node::Node> nodes;
    nodes.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) {
      node::Node n;
      read_into(it.value(), n);
      nodes.push_back(std::move(n));
    }
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string text = write_nodes(fixture(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    Value v = Value::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  const std::string text = write_nodes(fixture(static_cast<std::size_t>(state.range(0))));
  const Value v = Value::parse(text);
  for (auto _ : state) {
    std::string out = v.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_RecordTextWriter)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordReader)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
