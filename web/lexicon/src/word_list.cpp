#include "word_list.h"

#include <vector>

#include "levenshtein.h"
#include "word_list_format.h"

namespace lexicon {

namespace {

uint64_t read_le(const uint8_t* lowest, unsigned width) {
  uint64_t value = 0;
  for (unsigned i = width; i-- > 0;) value = (value << 8) | lowest[i];
  return value;
}

// Reads a node's items from its state byte downwards, refusing any read below the node area.
class DownwardCursor {
 public:
  DownwardCursor(const uint8_t* bytes, uint64_t state_address) : bytes_(bytes), next_(state_address) {}

  // The lowest address of the bytes taken, or nullopt when they would leave the node area.
  std::optional<uint64_t> take(uint64_t count) {
    if (count > next_ - format::kHeaderSize) return std::nullopt;
    next_ -= count;
    return next_;
  }
  std::optional<uint64_t> read(unsigned width) {
    const auto lowest = take(width);
    if (!lowest) return std::nullopt;
    return read_le(bytes_ + *lowest, width);
  }
  uint64_t end() const { return next_; }

 private:
  const uint8_t* bytes_;
  uint64_t next_;  // one above the next unread byte
};

}  // namespace

// A decoded node. For one-transition kinds the transition is held directly; a multi-transition node keeps
// the addresses of its tables, which are read on demand.
struct WordList::Node {
  bool final = false;
  uint64_t final_output = 0;
  uint32_t count = 0;
  bool multi = false;
  Transition single{};
  uint64_t index_low = 0;  // 0 when the node has no input index
  uint64_t inputs_top = 0;
  uint64_t deltas_top = 0;
  uint64_t outputs_top = 0;
  unsigned delta_width = 0;
  unsigned output_width = 0;
  uint64_t end = 0;
};

std::optional<WordList> WordList::open(std::span<const uint8_t> bytes) {
  if (bytes.size() < format::kEmptyFileSize) return std::nullopt;
  const uint64_t version = read_le(bytes.data(), 8);
  const size_t n = bytes.size();
  const uint64_t key_count = read_le(bytes.data() + n - 20, 8);
  const uint64_t root = read_le(bytes.data() + n - 12, 8);
  if (version == 0 || version > format::kVersion) return std::nullopt;
  if (root == 0 && n != format::kEmptyFileSize) return std::nullopt;
  return WordList(bytes, key_count, root);
}

std::optional<WordList::Node> WordList::read_node(uint64_t address) const {
  Node node;
  if (address == 0) {  // the empty final node, never stored
    node.final = true;
    return node;
  }
  const uint64_t node_area_end = bytes_.size() - format::kFooterSize;
  if (address < format::kHeaderSize || address >= node_area_end) return std::nullopt;

  const uint8_t* bytes = bytes_.data();
  DownwardCursor cursor(bytes, address);
  const uint8_t state = bytes[address];
  const uint8_t kind = state >> 6;

  const auto read_widths = [&]() -> bool {
    const auto pack = cursor.read(1);
    if (!pack) return false;
    node.delta_width = static_cast<unsigned>(*pack >> 4);
    node.output_width = static_cast<unsigned>(*pack & 0x0F);
    return node.delta_width >= 1 && node.delta_width <= 8 && node.output_width <= 8;
  };
  const auto read_input = [&]() -> std::optional<uint8_t> {
    const unsigned code = state & 0x3F;
    if (code != 0) return static_cast<uint8_t>(format::kCommonInputs[code - 1]);
    const auto input = cursor.read(1);
    if (!input) return std::nullopt;
    return static_cast<uint8_t>(*input);
  };

  if (kind == format::kKindNextNode || kind == format::kKindSingle) {
    const auto input = read_input();
    if (!input) return std::nullopt;
    node.count = 1;
    node.single.input = *input;
    if (kind == format::kKindNextNode) {
      node.end = cursor.end();
      node.single.target = node.end - 1;  // a target inside the header fails when it is read
      return node;
    }
    if (!read_widths()) return std::nullopt;
    const auto delta = cursor.read(node.delta_width);
    const auto output = cursor.read(node.output_width);
    if (!delta || !output) return std::nullopt;
    node.end = cursor.end();
    if (*delta > node.end) return std::nullopt;
    node.single.target = *delta == 0 ? 0 : node.end - *delta;
    node.single.output = *output;
    return node;
  }

  node.multi = true;
  node.final = (state & format::kMultiFinalBit) != 0;
  node.count = state & 0x3F;
  if (node.count == 0) {
    const auto count = cursor.read(1);
    if (!count) return std::nullopt;
    node.count = *count == 1 ? 256 : static_cast<uint32_t>(*count);
  }
  if (!read_widths()) return std::nullopt;
  if (node.count > format::kIndexThreshold) {
    const auto index = cursor.take(256);
    if (!index) return std::nullopt;
    node.index_low = *index;
  }
  const auto inputs = cursor.take(node.count);
  if (!inputs) return std::nullopt;
  node.inputs_top = *inputs + node.count - 1;
  const auto deltas = cursor.take(uint64_t{node.count} * node.delta_width);
  if (!deltas) return std::nullopt;
  node.deltas_top = *deltas + uint64_t{node.count} * node.delta_width - 1;
  const auto outputs = cursor.take(uint64_t{node.count} * node.output_width);
  if (!outputs) return std::nullopt;
  node.outputs_top = *outputs + uint64_t{node.count} * node.output_width - 1;
  if (node.final && node.output_width != 0) {
    const auto final_output = cursor.read(node.output_width);
    if (!final_output) return std::nullopt;
    node.final_output = *final_output;
  }
  node.end = cursor.end();
  return node;
}

uint8_t WordList::input_at(const Node& node, uint32_t index) const {
  return node.multi ? bytes_[node.inputs_top - index] : node.single.input;
}

std::optional<WordList::Transition> WordList::transition_at(const Node& node, uint32_t index) const {
  if (index >= node.count) return std::nullopt;
  if (!node.multi) return node.single;
  const uint8_t* bytes = bytes_.data();
  Transition transition;
  transition.input = bytes[node.inputs_top - index];
  const uint64_t delta =
      read_le(bytes + node.deltas_top + 1 - uint64_t{index + 1} * node.delta_width, node.delta_width);
  transition.output =
      node.output_width == 0
          ? 0
          : read_le(bytes + node.outputs_top + 1 - uint64_t{index + 1} * node.output_width, node.output_width);
  if (delta > node.end) return std::nullopt;
  transition.target = delta == 0 ? 0 : node.end - delta;
  return transition;
}

// The transition on input from the node whose state byte is at address. The known-word test walks one of
// these per byte of every word, so only what the transition needs is decoded (read_node decodes it all),
// with the same bounds: nothing below the node area is read.
std::optional<WordList::Transition> WordList::follow(uint64_t address, uint8_t input) const {
  if (address == 0) return std::nullopt;  // the empty final node has no transitions
  if (address < format::kHeaderSize || address >= bytes_.size() - format::kFooterSize) return std::nullopt;
  const uint8_t* bytes = bytes_.data();
  const uint8_t state = bytes[address];
  const uint8_t kind = state >> 6;
  uint64_t next = address;  // one above the next unread byte
  const auto take = [&next](uint64_t count) {
    if (count > next - format::kHeaderSize) return false;
    next -= count;
    return true;
  };
  const auto read_widths = [&](unsigned& delta_width, unsigned& output_width) {
    if (!take(1)) return false;
    delta_width = bytes[next] >> 4;
    output_width = bytes[next] & 0x0F;
    return delta_width >= 1 && delta_width <= 8 && output_width <= 8;
  };
  unsigned delta_width = 0;
  unsigned output_width = 0;

  if (kind == format::kKindNextNode || kind == format::kKindSingle) {
    const unsigned code = state & 0x3F;
    if (code == 0 && !take(1)) return std::nullopt;
    const auto stored = static_cast<uint8_t>(code != 0 ? format::kCommonInputs[code - 1] : bytes[next]);
    if (stored != input) return std::nullopt;
    if (kind == format::kKindNextNode) return Transition{input, 0, next - 1};
    if (!read_widths(delta_width, output_width) || !take(delta_width)) return std::nullopt;
    const uint64_t delta = read_le(bytes + next, delta_width);
    if (!take(output_width)) return std::nullopt;
    const uint64_t output = read_le(bytes + next, output_width);
    if (delta > next) return std::nullopt;
    return Transition{input, output, delta == 0 ? 0 : next - delta};
  }

  uint32_t count = state & 0x3F;
  if (count == 0) {
    if (!take(1)) return std::nullopt;
    count = bytes[next] == 1 ? 256 : bytes[next];
  }
  if (!read_widths(delta_width, output_width)) return std::nullopt;
  uint32_t index = count;
  if (count > format::kIndexThreshold) {
    if (!take(256)) return std::nullopt;
    index = bytes[next + input];
  }
  if (!take(count)) return std::nullopt;
  const uint64_t inputs_top = next + count - 1;
  if (index < count) {
    if (bytes[inputs_top - index] != input) return std::nullopt;
  } else if (count <= format::kIndexThreshold) {
    index = 0;
    while (index < count && bytes[inputs_top - index] != input) ++index;
  }
  if (index >= count) return std::nullopt;
  if (!take(uint64_t{count} * delta_width)) return std::nullopt;
  const uint64_t delta = read_le(bytes + next + uint64_t{count - 1 - index} * delta_width, delta_width);
  if (!take(uint64_t{count} * output_width)) return std::nullopt;
  const uint64_t output = read_le(bytes + next + uint64_t{count - 1 - index} * output_width, output_width);
  const bool final = (state & format::kMultiFinalBit) != 0;
  if (final && !take(output_width)) return std::nullopt;
  if (delta > next) return std::nullopt;
  return Transition{input, output, delta == 0 ? 0 : next - delta};
}

std::optional<uint64_t> WordList::get(std::string_view key) const {
  if (root_ == 0) return std::nullopt;  // an empty map
  uint64_t address = root_;
  uint64_t sum = 0;
  for (char c : key) {
    const auto transition = follow(address, static_cast<uint8_t>(c));
    if (!transition) return std::nullopt;
    sum += transition->output;
    address = transition->target;
  }
  const auto node = read_node(address);
  if (!node || !node->final) return std::nullopt;
  return sum + node->final_output;
}

// Depth-first walk in ascending input order with an explicit stack. `step` advances a caller state over
// one input byte (nullopt prunes that transition and everything below it); `accepts` decides whether a
// final node's key is reported. Targets always lie below their source, so the walk ends on any bytes.
template <typename State, typename Step, typename Accepts>
void WordList::walk(State start, Step step, Accepts accepts, const Visitor& visit) const {
  struct Frame {
    Node node;
    uint32_t next_transition;
    size_t depth;
    uint64_t sum;
    State state;
  };
  if (root_ == 0) return;
  const auto root = read_node(root_);
  if (!root) return;

  std::string key;
  if (root->final && accepts(start, key) && !visit(key, root->final_output)) return;
  std::vector<Frame> stack{{*root, 0, 0, 0, start}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next_transition >= frame.node.count) {
      stack.pop_back();
      continue;
    }
    // The input alone decides whether the caller wants the transition; its delta and output are read after.
    const uint32_t index = frame.next_transition++;
    const size_t depth = frame.depth;
    const auto state = step(frame.state, depth, input_at(frame.node, index));
    if (!state) continue;
    const auto transition = transition_at(frame.node, index);
    if (!transition) continue;
    const auto target = read_node(transition->target);
    if (!target) continue;
    const uint64_t sum = frame.sum + transition->output;
    key.resize(depth);
    key.push_back(static_cast<char>(transition->input));
    if (target->final && accepts(*state, key) && !visit(key, sum + target->final_output)) return;
    stack.push_back({*target, 0, depth + 1, sum, *state});
  }
}

void WordList::range(std::string_view lower, std::string_view upper, const Visitor& visit) const {
  // The state tells whether the key so far equals the start of the lower bound; only then can a
  // transition lead below the bound.
  const auto step = [lower](bool on_bound, size_t depth, uint8_t input) -> std::optional<bool> {
    if (!on_bound || depth >= lower.size()) return false;
    const auto bound = static_cast<uint8_t>(lower[depth]);
    if (input < bound) return std::nullopt;
    return input == bound;
  };
  const auto accepts = [lower](bool on_bound, const std::string& key) {
    return !on_bound || key.size() == lower.size();
  };
  walk(true, step, accepts, [&](std::string_view key, uint64_t value) { return key < upper && visit(key, value); });
}

void WordList::search(const LevenshteinAutomaton& automaton, const Visitor& visit) const {
  const auto step = [&automaton](LevenshteinAutomaton::State state, size_t, uint8_t input) {
    return automaton.next(state, input);
  };
  const auto accepts = [&automaton](LevenshteinAutomaton::State state, const std::string&) {
    return automaton.accepts(state);
  };
  walk(automaton.start(), step, accepts, visit);
}

}  // namespace lexicon
