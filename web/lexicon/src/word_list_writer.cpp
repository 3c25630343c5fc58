/*
 * Builds the file from the leaves towards the root while keys arrive in order. Only the path of
 * the latest key stays open in unfinished_: add first freezes what the new key does not share,
 * then redistributes values along the shared prefix and opens nodes for the rest. Freezing passes
 * each node to write_node, which reuses the address of an equal node or picks one of three layouts
 * and appends it to bytes_. finish freezes what is left, writes the root, and appends key count,
 * root address and checksum.
 */
#include "word_list_writer.h"

#include <algorithm>

#include "crc32c.h"
#include "word_list_format.h"

namespace lexicon {

namespace {

// Zero needs no bytes, so a zero output costs no space: 0 gives 0, 255 gives 1, 256 gives 2.
unsigned bytes_needed(uint64_t value) {
  unsigned width = 0;
  for (; value != 0; value >>= 8) ++width;
  return width;
}

void append_le(std::vector<uint8_t>& out, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The state-byte code of an input, 0 when the input must be stored explicitly.
uint8_t input_code(uint8_t input) {
  // The position is raised by one because 0 means "not codable". The result shares a byte with the
  // node kind in the top two bits, so it has to fit in the low six.
  const auto position = format::kCommonInputs.substr(0, format::kCodableInputs).find(static_cast<char>(input));
  return position == std::string_view::npos ? 0 : static_cast<uint8_t>(position + 1);
}

std::string node_signature(bool final, uint64_t final_output, const std::vector<uint8_t>& encoded_transitions) {
  std::string signature(1, final ? 'F' : 'N');
  // The value goes in as raw host-order bytes, which is enough because signatures serve only as
  // in-memory map keys. All fields have fixed widths, so different nodes cannot yield the same
  // string.
  signature.append(reinterpret_cast<const char*>(&final_output), sizeof final_output);
  signature.append(encoded_transitions.begin(), encoded_transitions.end());
  return signature;
}

}  // namespace

WordListWriter::WordListWriter() : unfinished_(1) {
  // These 16 header bytes come before any node, so no node ever has address 0, which leaves 0 free
  // to mean the leaf.
  append_le(bytes_, format::kVersion, 8);
  append_le(bytes_, 0, 8);  // map type
}

std::optional<std::string> WordListWriter::add(std::string_view key, uint64_t value) {
  if (key.empty()) return "empty key";
  if (key_count_ > 0 && key <= previous_key_) {
    return "key \"" + std::string(key) + "\" does not come after \"" + previous_key_ + "\"";
  }
  // The new key is above the previous one and so cannot be a prefix of it: shared is always less
  // than key.size(), and at least one new transition follows.
  const size_t shared = static_cast<size_t>(
      std::mismatch(key.begin(), key.end(), previous_key_.begin(), previous_key_.end()).first - key.begin());
  // This has to come before the values move: it leaves unfinished_[shared] as the deepest open
  // node, so the excess lands on transitions still in memory and never on written nodes.
  freeze_down_to(shared);

  // Along the shared prefix each transition keeps the smaller value; the excess moves one level down.
  uint64_t remainder = value;
  for (size_t depth = 0; depth < shared; ++depth) {
    Transition& transition = unfinished_[depth].transitions.back();
    // With "tech" 9 followed by "ten" 4, t drops from 9 to 4 and its excess of 5 moves to e. There
    // the remainder is 0, so the 5 moves on to c, and n gets 0. The sums are still 9 and 4.
    const uint64_t kept = std::min(transition.output, remainder);
    const uint64_t excess = transition.output - kept;
    transition.output = kept;
    remainder -= kept;
    if (excess != 0) {
      UnfinishedNode& child = unfinished_[depth + 1];
      for (Transition& below : child.transitions) below.output += excess;
      // A key ending at the child also passes through the lowered transition, so it needs the
      // excess too: after "the" 9, adding "then" 4 leaves 4 on t and a final output of 5 for
      // "the".
      if (child.final) child.final_output += excess;
    }
  }
  for (size_t depth = shared; depth < key.size(); ++depth) {
    // The first new transition takes the whole remainder, as no other key passes through it yet.
    // Target 0 holds until the node below is frozen, and stays right if that node is a leaf.
    unfinished_[depth].transitions.push_back({static_cast<uint8_t>(key[depth]), depth == shared ? remainder : 0, 0});
    unfinished_.emplace_back();
  }
  unfinished_.back().final = true;
  previous_key_ = std::string(key);
  ++key_count_;
  return std::nullopt;
}

// Writes every unfinished node deeper than depth, deepest first, and links each to its parent.
void WordListWriter::freeze_down_to(size_t depth) {
  while (unfinished_.size() > depth + 1) {
    const uint64_t address = write_node(unfinished_.back(), true);
    unfinished_.pop_back();
    // Keys ascend, so the open child always hangs from its parent's last transition.
    unfinished_.back().transitions.back().target = address;
  }
}

uint64_t WordListWriter::write_node(const UnfinishedNode& node, bool shareable) {
  if (node.transitions.empty()) return 0;  // a leaf is the empty final node; its value sits above it

  std::vector<uint8_t> encoded;
  for (const Transition& t : node.transitions) {
    encoded.push_back(t.input);
    append_le(encoded, t.output, 8);
    append_le(encoded, t.target, 8);
  }
  const std::string signature = node_signature(node.final, node.final_output, encoded);
  if (shareable) {
    if (auto found = written_.find(signature); found != written_.end()) return found->second;
  }

  const Transition& first = node.transitions.front();
  if (!node.final && node.transitions.size() == 1) {
    // This layout stores neither output nor target, so it fits only when the output is zero and
    // the target is the node just before. The test against 0 matters because last_written_ is also
    // 0 before the first node, when a leaf target would match.
    if (first.output == 0 && first.target != 0 && first.target == last_written_) {
      write_next_node(first);
    } else {
      write_single(first);
    }
  } else {
    write_multi(node);
  }
  // A node's address is that of its state byte, the last byte pushed.
  last_written_ = bytes_.size() - 1;
  if (shareable) written_.emplace(signature, last_written_);
  return last_written_;
}

// Bytes go out lowest address first, so each node is written from its end up to its state byte.
void WordListWriter::write_next_node(const Transition& transition) {
  const uint8_t code = input_code(transition.input);
  if (code == 0) bytes_.push_back(transition.input);
  bytes_.push_back(static_cast<uint8_t>(format::kKindNextNode << 6 | code));
}

void WordListWriter::write_single(const Transition& transition) {
  const uint64_t end = bytes_.size();
  // Distances count from the end of the bytes before this node. A real target lies below that end,
  // so its delta is at least 1 and 0 can mark the leaf. With end 300 and target 20, delta 280
  // takes two bytes.
  const uint64_t delta = transition.target == 0 ? 0 : end - transition.target;
  const unsigned delta_width = std::max(1u, bytes_needed(delta));
  const unsigned output_width = bytes_needed(transition.output);
  append_le(bytes_, transition.output, output_width);
  append_le(bytes_, delta, delta_width);
  bytes_.push_back(static_cast<uint8_t>(delta_width << 4 | output_width));
  const uint8_t code = input_code(transition.input);
  if (code == 0) bytes_.push_back(transition.input);
  bytes_.push_back(static_cast<uint8_t>(format::kKindSingle << 6 | code));
}

void WordListWriter::write_multi(const UnfinishedNode& node) {
  const auto& transitions = node.transitions;
  const uint64_t end = bytes_.size();
  const auto delta_of = [end](const Transition& t) { return t.target == 0 ? 0 : end - t.target; };

  uint64_t largest_delta = 0;
  uint64_t largest_output = node.final ? node.final_output : 0;
  for (const Transition& t : transitions) {
    largest_delta = std::max(largest_delta, delta_of(t));
    largest_output = std::max(largest_output, t.output);
  }
  // One width serves the whole table: deltas 3 and 300 both take two bytes. At least one byte is
  // kept even when all targets are leaves.
  const unsigned delta_width = std::max(1u, bytes_needed(largest_delta));
  const unsigned output_width = bytes_needed(largest_output);
  const size_t count = transitions.size();

  // Transition 0 sits highest in each table, so the tables are written from the last transition up.
  if (node.final && output_width != 0) append_le(bytes_, node.final_output, output_width);
  for (size_t i = count; i-- > 0;) append_le(bytes_, transitions[i].output, output_width);
  for (size_t i = count; i-- > 0;) append_le(bytes_, delta_of(transitions[i]), delta_width);
  for (size_t i = count; i-- > 0;) bytes_.push_back(transitions[i].input);
  if (count > format::kIndexThreshold) {
    std::vector<uint8_t> index(256, format::kNoIndexedTransition);
    // Maps an input byte straight to its transition number; bytes without a transition keep the
    // filler value.
    for (size_t i = 0; i < count; ++i) index[transitions[i].input] = static_cast<uint8_t>(i);
    bytes_.insert(bytes_.end(), index.begin(), index.end());
  }
  bytes_.push_back(static_cast<uint8_t>(delta_width << 4 | output_width));
  const uint8_t final_bit = node.final ? format::kMultiFinalBit : 0;
  if (count < 64) {
    bytes_.push_back(static_cast<uint8_t>(final_bit | count));
  } else {
    // Counts from 64 up get a byte of their own under a state byte whose count is zero. 256 does
    // not fit in a byte and is stored as 1, which cannot be confused with a real 1, since that
    // would sit in the state byte.
    bytes_.push_back(count == 256 ? 1 : static_cast<uint8_t>(count));
    bytes_.push_back(final_bit);
  }
}

std::vector<uint8_t> WordListWriter::finish() {
  freeze_down_to(0);
  // The root is written even when an equal node exists: it must be the last node of the file.
  const uint64_t root = key_count_ == 0 ? 0 : write_node(unfinished_.front(), false);
  append_le(bytes_, key_count_, 8);
  append_le(bytes_, root, 8);
  // The checksum covers everything before it, the key count and root address included, so it must
  // be appended last.
  const uint32_t checksum = format::mask_checksum(crc32c(bytes_));
  append_le(bytes_, checksum, 4);
  return std::move(bytes_);
}

}  // namespace lexicon
