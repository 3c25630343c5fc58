/*
 * Carries values across the border between JSON and SQLite in both directions. Parameters become a
 * small variant ready for binding, and an unsupported one is reported as a failure. Result cells
 * take the opposite route and fall back to null when JSON has no form for them; running out of
 * memory is thrown instead.
 */
#include "story_db/value_conversion.h"

#include <cmath>
#include <limits>
#include <new>
#include <string_view>

#include "story_db/utf8.h"

namespace wold_db {

Expected<SqlValue> json_to_sql(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return SqlValue{std::monostate{}};
    case Type::boolean:
      return SqlValue{std::int64_t{value.get<bool>() ? 1 : 0}};
    case Type::number_integer:
      return SqlValue{value.get<std::int64_t>()};
    case Type::number_unsigned: {
      const auto unsigned_value = value.get<std::uint64_t>();
      // The JSON parser stores non-negative integers as unsigned, so a plain 5 comes this way and
      // stays an integer. Above 9223372036854775807 the value becomes a double and may be rounded:
      // 18446744073709551615 is bound as 18446744073709551616.0.
      if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return SqlValue{static_cast<std::int64_t>(unsigned_value)};
      }
      return SqlValue{static_cast<double>(unsigned_value)};
    }
    case Type::number_float:
      return SqlValue{value.get<double>()};
    case Type::string:
      return SqlValue{value.get<std::string>()};
    case Type::array:
    case Type::object:
    case Type::binary:
    case Type::discarded:
      break;
  }
  // The replace handler keeps dump from throwing when a string inside the value is not valid
  // UTF-8.
  return Failure{"unsupported param type: " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

Expected<std::vector<SqlValue>> bind_params(const nlohmann::json& params) {
  if (!params.is_array()) return Failure{"params must be a JSON array"};
  std::vector<SqlValue> values;
  values.reserve(params.size());
  for (const auto& element : params) {
    auto converted = json_to_sql(element);
    if (!converted) return Failure{converted.error()};
    values.push_back(std::move(converted).value());
  }
  return values;
}

std::vector<std::string> column_names(sqlite3_stmt* stmt) {
  const int count = sqlite3_column_count(stmt);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    if (name == nullptr) throw std::bad_alloc();  // SQLite's only reason for a missing name
    // A name read from a crafted file could hold bytes that are not UTF-8; a JSON key must be text.
    names.push_back(to_valid_utf8(name));
  }
  return names;
}

namespace {

nlohmann::json cell_to_json(sqlite3_stmt* stmt, int column) {
  // The type is read before any column accessor, because SQLite leaves it undefined after a
  // conversion.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT: {
      const double real = sqlite3_column_double(stmt, column);
      if (!std::isfinite(real)) return nullptr;
      return real;
    }
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      // Asked for after the text call, so the size counts the UTF-8 bytes just returned. Using it
      // instead of a terminator search keeps embedded zero bytes.
      const int size = sqlite3_column_bytes(stmt, column);
      if (text == nullptr) {
        // A null pointer is ambiguous here, so the connection's error code separates exhausted
        // memory from an empty text.
        if (sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_NOMEM) throw std::bad_alloc();
        return std::string();
      }
      std::string_view bytes(text, static_cast<std::size_t>(size));
      if (!is_valid_utf8(bytes)) return nullptr;
      return std::string(bytes);
    }
    case SQLITE_BLOB:
    case SQLITE_NULL:
    default:
      return nullptr;
  }
}

}  // namespace

nlohmann::json row_to_json(sqlite3_stmt* stmt, const std::vector<std::string>& names) {
  nlohmann::json row = nlohmann::json::object();
  const int count = sqlite3_column_count(stmt);
  // Stops at the shorter of the two counts, so a list with fewer names than columns is not read
  // past its end.
  for (int i = 0; i < count && static_cast<std::size_t>(i) < names.size(); ++i) {
    row[names[static_cast<std::size_t>(i)]] = cell_to_json(stmt, i);
  }
  return row;
}

}  // namespace wold_db
