// The bindery names of long user names: the short form, and the SHA-256 digest (FIPS 180-4) it
// is made with.
#include "platform/server/bindery_name.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/shell.h"

namespace kelvoran::server {
namespace {

// Turns a user name into a bindery name that a request can carry. BinderyNameOf passes a fitting
// name through unless EndsLikeAShortForm finds the ending reserved for short forms; other names
// are cut and closed with a mark and digest digits. NameDigestHex feeds HashBlock 64 bytes at a
// time and then the padded rest, carrying the hash state along in one array. The sizes depend on
// each other: 26 readable bytes, the mark and 20 digits make 47, so a longer digest needs a
// shorter readable part.
constexpr std::size_t kReadablePart = 26;
constexpr std::size_t kDigestDigits = 20;
constexpr char kShortFormMark = '~';
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The count must be 1 to 31: at 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit value.
constexpr std::uint32_t RotateRight(std::uint32_t value, unsigned count) {
  return (value >> count) | (value << (32 - count));
}

// One 64-byte block into the hash state; the additions wrap around on purpose.
void HashBlock(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Words are built high byte first whatever the machine's own byte order.
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = state;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
    const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choice + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    const std::uint32_t t2 = s0 + majority;
    // The braces are evaluated from the old v before the assignment, so the words move down one
    // place without a temporary.
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (std::size_t i = 0; i < 8; ++i) state[i] += v[i];
}

bool EndsLikeAShortForm(std::string_view name) {
  // The guard also keeps the subtractions below from wrapping; the shortest match is 21 bytes, the
  // mark and its digits alone.
  if (name.size() < kDigestDigits + 1) return false;
  const std::string_view digits = name.substr(name.size() - kDigestDigits);
  return name[name.size() - kDigestDigits - 1] == kShortFormMark &&
         digits.find_first_not_of(kHexDigits) == std::string_view::npos;
}

}  // namespace

std::string NameDigestHex(std::string_view bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::size_t at = 0;
  // The position never passes the size, so the unsigned difference cannot wrap: 130 bytes give two
  // blocks here and leave 2.
  for (; bytes.size() - at >= 64; at += 64) {
    HashBlock(state, reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
  }
  // The last bytes, a 1 bit, zeros, and the length in bits in the last 8 bytes.
  std::array<std::uint8_t, 128> tail{};
  const std::size_t rest = bytes.size() - at;
  for (std::size_t i = 0; i < rest; ++i) tail[i] = static_cast<std::uint8_t>(bytes[at + i]);
  tail[rest] = 0x80;
  // The 0x80 byte and the length take 9 bytes: a rest of 55 just fills one block, a rest of 56
  // needs a second.
  const std::size_t tailSize = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (std::size_t i = 0; i < 8; ++i) {
    tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  HashBlock(state, tail.data());
  if (tailSize == 128) HashBlock(state, tail.data() + 64);

  std::string hex;
  // High digits come first and zeros are kept, so 8 words of 8 digits make 64.
  for (std::uint32_t word : state) {
    for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(kHexDigits[(word >> shift) & 0xF]);
  }
  return hex;
}

std::string BinderyNameOf(std::string_view dosName, std::string_view name) {
  if (dosName.size() <= kLongestObjectName && !EndsLikeAShortForm(dosName))
    return std::string(dosName);
  return ShortFormOf(dosName, name);
}

std::string ShortFormOf(std::string_view readable, std::string_view name) {
  std::string form(readable.substr(0, kReadablePart));
  form.push_back(kShortFormMark);
  form += NameDigestHex(name).substr(0, kDigestDigits);
  return form;
}

}  // namespace kelvoran::server
