// The counted text of the program: a string of single bytes (code page 437) with a fixed
// capacity of at most 255 characters, held inline. Every store keeps the first characters that
// fit, so the capacity of a field is part of its type and no operation can write past it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran {

template <std::size_t Capacity>
struct Text {
  static_assert(Capacity >= 1 && Capacity <= 255, "a text holds 1 to 255 characters");
  static constexpr std::size_t capacity = Capacity;

  std::uint8_t length = 0;
  std::array<char, Capacity> chars{};

  constexpr Text() = default;
  /// Stores the first characters of `value` that fit.
  constexpr Text(std::string_view value) { Assign(value); }  // NOLINT: implicit on purpose
  constexpr Text(const char* value) : Text(std::string_view(value)) {}  // NOLINT
  /// Stores the first characters of another text that fit.
  template <std::size_t Other>
  constexpr Text(const Text<Other>& other) {  // NOLINT: implicit on purpose
    Assign(other.View());
  }

  /// Replaces the contents with the first characters of `value` that fit.
  constexpr void Assign(std::string_view value) {
    length = 0;
    Append(value);
  }
  /// Appends the characters of `value` that still fit; the rest is dropped.
  constexpr void Append(std::string_view value) {
    for (char c : value) {
      if (length >= Capacity) return;
      chars[length++] = c;
    }
  }
  template <std::size_t Other>
  constexpr void Append(const Text<Other>& other) {
    Append(other.View());
  }
  /// Appends one character if it fits.
  constexpr void Push(char c) {
    if (length < Capacity) chars[length++] = c;
  }
  /// Keeps only the first `count` characters (no effect when the text is shorter).
  constexpr void Truncate(std::size_t count) {
    if (count < length) length = static_cast<std::uint8_t>(count);
  }

  constexpr std::size_t Length() const { return length; }
  constexpr bool Empty() const { return length == 0; }
  /// The byte at a 0-based index, as an unsigned code; 0 past the end.
  constexpr std::uint8_t At(std::size_t index) const {
    return index < length ? static_cast<std::uint8_t>(chars[index]) : std::uint8_t{0};
  }
  /// Overwrites the byte at a 0-based index inside the text; no effect past the end.
  constexpr void Set(std::size_t index, std::uint8_t code) {
    if (index < length) chars[index] = static_cast<char>(code);
  }
  constexpr std::string_view View() const { return std::string_view(chars.data(), length); }
  std::string Str() const { return std::string(View()); }

  template <std::size_t Other>
  constexpr bool operator==(const Text<Other>& other) const {
    return View() == other.View();
  }
  constexpr bool operator==(std::string_view other) const { return View() == other; }
};

/// The usual text of the program: 255 characters.
using LongText = Text<255>;

}  // namespace kelvoran
