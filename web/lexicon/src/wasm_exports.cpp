// The WebAssembly module's exports, called by the hand-written binding (binding.js). Texts arrive as UTF-8,
// either in the module-owned input buffer (lexicon_input_buffer: the checks, called for every paragraph and
// word, cost no allocation) or in buffers the binding allocates with lexicon_alloc; list results are left
// in one module-owned buffer (lexicon_result_ptr/len) that the binding copies out before its next call.
// Engine objects are addressed by their pointer; the binding never passes one after lexicon_close.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon.h"

namespace {

std::vector<uint8_t> g_result;
std::vector<uint8_t> g_word_list;
std::vector<char> g_input;
std::vector<uint32_t> g_ranges;

std::string_view text_at(const char* data, uint32_t length) { return {data, length}; }

// The first length bytes of the input buffer, never more than it holds.
std::string_view input_text(uint32_t length) { return {g_input.data(), std::min<size_t>(length, g_input.size())}; }

void put_u32(uint32_t value) {
  for (int i = 0; i < 4; ++i) g_result.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Lists of texts are written as a 32-bit little-endian byte length followed by the UTF-8 bytes, per item.
void put_text(std::string_view text) {
  put_u32(static_cast<uint32_t>(text.size()));
  g_result.insert(g_result.end(), text.begin(), text.end());
}

lexicon::Lexicon* engine(uint32_t handle) { return reinterpret_cast<lexicon::Lexicon*>(handle); }

constexpr uint32_t kNoCategory = 0xFFFFFF;

}  // namespace

#define LEXICON_EXPORT(name) extern "C" __attribute__((export_name(#name)))

LEXICON_EXPORT(lexicon_alloc) void* lexicon_alloc(uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
LEXICON_EXPORT(lexicon_dealloc) void lexicon_dealloc(void* pointer) { std::free(pointer); }

// The input buffer, grown to hold at least capacity bytes; it stays where it is until a larger one is asked for.
LEXICON_EXPORT(lexicon_input_buffer) char* lexicon_input_buffer(uint32_t capacity) {
  if (g_input.size() < capacity) g_input.resize(capacity);
  return g_input.data();
}

LEXICON_EXPORT(lexicon_result_ptr) const uint8_t* lexicon_result_ptr() { return g_result.data(); }
LEXICON_EXPORT(lexicon_result_len) uint32_t lexicon_result_len() { return static_cast<uint32_t>(g_result.size()); }

// The word list is written once, straight into the buffer the next engine will own: the binding asks for
// a buffer of the file's size, fills it, then opens the engine over it.
LEXICON_EXPORT(lexicon_word_list_buffer) uint8_t* lexicon_word_list_buffer(uint32_t size) {
  g_word_list.assign(size, 0);
  return g_word_list.data();
}

// A handle to a new engine over the filled buffer, or 0 when its bytes are not a word list.
LEXICON_EXPORT(lexicon_open) uint32_t lexicon_open() {
  auto opened = lexicon::Lexicon::open(std::move(g_word_list));
  g_word_list = {};
  return reinterpret_cast<uint32_t>(opened.release());
}

LEXICON_EXPORT(lexicon_close) void lexicon_close(uint32_t handle) { delete engine(handle); }

// Checks the first length bytes of the input buffer; the offsets are left at lexicon_ranges_ptr, and their
// number is returned.
LEXICON_EXPORT(lexicon_check_text) uint32_t lexicon_check_text(uint32_t handle, uint32_t length) {
  engine(handle)->check_text(input_text(length), g_ranges);
  return static_cast<uint32_t>(g_ranges.size());
}

LEXICON_EXPORT(lexicon_ranges_ptr) const uint32_t* lexicon_ranges_ptr() { return g_ranges.data(); }

// Tests the first length bytes of the input buffer.
LEXICON_EXPORT(lexicon_is_known) uint32_t lexicon_is_known(uint32_t handle, uint32_t length) {
  return engine(handle)->is_known(input_text(length)) ? 1 : 0;
}

LEXICON_EXPORT(lexicon_classify) uint32_t lexicon_classify(uint32_t handle, const char* word, uint32_t length) {
  const auto category = engine(handle)->classify(text_at(word, length));
  return category ? *category : kNoCategory;
}

LEXICON_EXPORT(lexicon_custom_word_count) uint32_t lexicon_custom_word_count(uint32_t handle) {
  return static_cast<uint32_t>(engine(handle)->custom_word_count());
}

// words: the UTF-8 texts back to back, with their byte lengths in lengths[0..count).
LEXICON_EXPORT(lexicon_set_custom_words)
void lexicon_set_custom_words(uint32_t handle, const char* words, const uint32_t* lengths, uint32_t count,
                              const uint8_t* categories, uint32_t category_count) {
  std::vector<std::string> list;
  list.reserve(count);
  for (uint32_t i = 0, offset = 0; i < count; offset += lengths[i], ++i) list.emplace_back(words + offset, lengths[i]);
  engine(handle)->set_custom_words(list, {categories, category_count});
}

LEXICON_EXPORT(lexicon_suggest)
void lexicon_suggest(uint32_t handle, const char* word, uint32_t length, uint32_t limit) {
  const std::vector<std::string> suggestions = engine(handle)->suggest(text_at(word, length), limit);
  g_result.clear();
  for (const std::string& suggestion : suggestions) put_text(suggestion);
}

// Leaves kind, form, kind, form, ... in the result buffer.
LEXICON_EXPORT(lexicon_generate_forms)
void lexicon_generate_forms(const char* word, uint32_t word_length, const char* part_of_speech, uint32_t pos_length) {
  const auto forms = lexicon::generate_forms(text_at(word, word_length), text_at(part_of_speech, pos_length));
  g_result.clear();
  for (const lexicon::WordForm& form : forms) {
    put_text(lexicon::form_kind_name(form.kind));
    put_text(form.form);
  }
}
