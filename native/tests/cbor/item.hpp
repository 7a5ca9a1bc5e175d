#pragma once
// A value of the canonical subset as a tree, for the tests: written with the
// encoder, read back with the decoder's typed operations in the layout the
// expected value gives (as the package and envelope readers read their fixed
// layouts), and carried to and from the peer as JSON.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cbor/decoder.hpp"
#include "cbor/encoder.hpp"

namespace velmar::test {

struct Item {
  enum Kind { Unsigned, Bytes, Text, Array, Null } kind = Null;
  std::uint64_t number = 0;
  std::string data;
  std::vector<Item> items;

  bool operator==(const Item&) const = default;
};

inline Item u(std::uint64_t n) { return {Item::Unsigned, n, {}, {}}; }
inline Item b(std::string_view s) { return {Item::Bytes, 0, std::string(s), {}}; }
inline Item t(std::string_view s) { return {Item::Text, 0, std::string(s), {}}; }
inline Item a(std::vector<Item> items) { return {Item::Array, 0, {}, std::move(items)}; }
inline Item null() { return {}; }

inline void encode(canonical::Encoder& e, const Item& item) {
  switch (item.kind) {
    case Item::Unsigned: e.head(canonical::kUnsigned, item.number); break;
    case Item::Bytes: e.bytes(item.data); break;
    case Item::Text: e.text(item.data); break;
    case Item::Null: e.null(); break;
    case Item::Array:
      e.head(canonical::kArray, item.items.size());
      for (const auto& child : item.items) encode(e, child);
      break;
  }
}

inline std::string encoded(const Item& item) {
  canonical::Encoder e;
  encode(e, item);
  return e.take();
}

inline std::string as_string(const unsigned char* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// Reads what `expected` says comes next with the operation a fixed-layout
// reader would use for it: 16-byte strings and null through the optional
// slot, 32- and 64-byte strings as fixed strings, other strings with their
// own length as the limit.
inline Result<Item, CryptoFailure> read_as(canonical::Decoder& d, const Item& expected) {
  switch (expected.kind) {
    case Item::Unsigned: {
      VELMAR_TRY(const auto n, d.value(canonical::kUnsigned));
      return u(n);
    }
    case Item::Bytes: {
      const std::size_t n = expected.data.size();
      if (n == 16) {
        VELMAR_TRY(const auto got, d.optional_fixed_bytes());
        return got ? b(as_string(got->data(), 16)) : null();
      }
      if (n == 32) {
        VELMAR_TRY(const auto got, d.fixed_bytes<32>());
        return b(as_string(got.data(), 32));
      }
      if (n == 64) {
        VELMAR_TRY(const auto got, d.fixed_bytes<64>());
        return b(as_string(got.data(), 64));
      }
      VELMAR_TRY(const auto got, d.bytes(n));
      return b(got);
    }
    case Item::Text: {
      VELMAR_TRY(const auto got, d.text(expected.data.size()));
      return t(got);
    }
    case Item::Null: {
      VELMAR_TRY(const auto got, d.optional_fixed_bytes());
      return got ? b(as_string(got->data(), 16)) : null();
    }
    case Item::Array: {
      VELMAR_TRY(const auto count, d.value(canonical::kArray));
      if (count != expected.items.size()) return fail(CryptoFailure::Malformed);
      Item out = a({});
      for (const auto& child : expected.items) {
        VELMAR_TRY(auto got, read_as(d, child));
        out.items.push_back(std::move(got));
      }
      return out;
    }
  }
  return fail(CryptoFailure::Malformed);
}

// The whole input as `expected`'s layout, with nothing after it.
inline Result<Item, CryptoFailure> decoded_as(std::string_view input, const Item& expected) {
  canonical::Decoder d(input);
  VELMAR_TRY(auto got, read_as(d, expected));
  if (!d.at_end()) return fail(CryptoFailure::Malformed);
  return got;
}

inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

inline std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

// {"u": n}, {"b": hex}, {"t": text}, {"a": [...]} or null.
inline nlohmann::json to_json(const Item& item) {
  switch (item.kind) {
    case Item::Unsigned: return {{"u", item.number}};
    case Item::Bytes: return {{"b", hex(item.data)}};
    case Item::Text: return {{"t", item.data}};
    case Item::Null: return nullptr;
    case Item::Array: {
      nlohmann::json items = nlohmann::json::array();
      for (const auto& child : item.items) items.push_back(to_json(child));
      return {{"a", items}};
    }
  }
  return nullptr;
}

inline Item from_json(const nlohmann::json& j) {
  if (j.is_null()) return null();
  if (j.contains("u")) return u(j["u"].get<std::uint64_t>());
  if (j.contains("b")) return b(unhex(j["b"].get<std::string>()));
  if (j.contains("t")) return t(j["t"].get<std::string>());
  Item out = a({});
  for (const auto& child : j["a"]) out.items.push_back(from_json(child));
  return out;
}

}  // namespace velmar::test
