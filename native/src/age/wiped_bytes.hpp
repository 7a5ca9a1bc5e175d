#pragma once
// Buffers for plaintext and key material that are wiped when released, so no
// secret outlives its owner in freed memory. A WipedBytes never regrows: its
// capacity is fixed when it is made, so no copy is ever left behind by a move
// of its storage.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "support/large_buffer.hpp"

namespace velmar::age {

class WipedBytes {
 public:
  WipedBytes() = default;
  explicit WipedBytes(std::size_t capacity)
      : data_(capacity ? std::make_unique_for_overwrite<unsigned char[]>(capacity) : nullptr), capacity_(capacity) {
    // A large plaintext is filled once, front to back: huge pages spare it
    // thousands of page faults.
    if (data_) advise_huge_pages(data_.get(), capacity);
  }
  ~WipedBytes() { wipe(); }
  WipedBytes(WipedBytes&& other) noexcept { take(other); }
  WipedBytes& operator=(WipedBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      take(other);
    }
    return *this;
  }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;

  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Only within the capacity fixed at construction.
  void resize(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

 private:
  void wipe() {
    if (data_) sodium_memzero(data_.get(), capacity_);
    data_.reset();
    size_ = capacity_ = 0;
  }
  void take(WipedBytes& other) {
    data_ = std::move(other.data_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = other.capacity_ = 0;
  }

  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A copy of `text` that is wiped when released.
inline WipedBytes wiped_copy(std::string_view text) {
  WipedBytes out(text.size());
  std::copy(text.begin(), text.end(), out.data());
  out.resize(text.size());
  return out;
}

// A fixed-size key, wiped when it goes out of scope.
template <std::size_t N>
struct WipedArray {
  std::array<unsigned char, N> bytes{};
  WipedArray() = default;
  WipedArray(const WipedArray&) = delete;
  WipedArray& operator=(const WipedArray&) = delete;
  ~WipedArray() { sodium_memzero(bytes.data(), N); }
  unsigned char* data() { return bytes.data(); }
  const unsigned char* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
};

}  // namespace velmar::age
