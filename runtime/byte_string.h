// Bounded byte strings in code page 437: an explicit length, a fixed maximum
// and no dynamic memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quill {

/// A read-only run of bytes that something else owns.
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;

  constexpr ByteView() = default;
  constexpr ByteView(const std::uint8_t* bytes, std::size_t count) : data(bytes), length(count) {}
  // Text literals of the program are byte strings too ("\xE1" is a code page 437 byte).
  ByteView(std::string_view text)  // NOLINT(google-explicit-constructor)
      : data(reinterpret_cast<const std::uint8_t*>(text.data())), length(text.size()) {}
  ByteView(const char* text)  // NOLINT(google-explicit-constructor)
      : ByteView(std::string_view(text)) {}
};

/// A byte string of at most `Capacity` bytes.
template <std::size_t Capacity>
struct ByteString {
  static_assert(Capacity <= 0xFFFF);

  std::uint8_t bytes[Capacity] = {};
  std::uint16_t length = 0;

  [[nodiscard]] ByteView View() const { return {bytes, length}; }
  [[nodiscard]] std::string_view Text() const {
    return {reinterpret_cast<const char*>(bytes), length};
  }
  /// Replaces the contents with the first `Capacity` bytes of `source`.
  void Assign(ByteView source) {
    length = static_cast<std::uint16_t>(source.length < Capacity ? source.length : Capacity);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = source.data[i];
  }
};

}  // namespace quill
