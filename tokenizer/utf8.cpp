#include "utf8.h"

#include <cstring>

namespace quillet::tokenizer {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

enum class SequenceKind { kValid, kSurrogate, kInvalid };

struct Sequence {
  SequenceKind kind;
  size_t length;  // bytes taken: the whole sequence, or the maximal invalid subpart
};

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte after each lead byte (Unicode table 3-7), with the
// surrogate range after 0xED accepted here and told apart by the caller.
struct SecondByteRange {
  unsigned char low, high;
};

SecondByteRange secondByteRange(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {0x80, 0xBF};
  }
}

// Classifies the sequence of the non-ASCII byte at text[pos].
Sequence scanSequence(std::string_view text, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const size_t available = text.size() - pos;
  const unsigned char lead = p[0];
  size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return {SequenceKind::kInvalid, 1};
  }
  const SecondByteRange range = secondByteRange(lead);
  if (available < 2 || p[1] < range.low || p[1] > range.high) {
    return {SequenceKind::kInvalid, 1};
  }
  for (size_t i = 2; i < length; ++i) {
    if (i >= available || !isContinuation(p[i])) return {SequenceKind::kInvalid, i};
  }
  const bool surrogate = lead == 0xED && p[1] >= 0xA0;
  return {surrogate ? SequenceKind::kSurrogate : SequenceKind::kValid, length};
}

// Offset of the first byte that does not start a valid sequence, or text.size().
// Whether the eight bytes at `p` are all ASCII.
bool asciiWord(const char* p) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & kHighBits) == 0;
}

size_t firstIllFormed(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // Most text is ASCII: skip it a word at a time.
    while (pos + 8 <= text.size() && asciiWord(text.data() + pos)) pos += 8;
    if (pos == text.size()) break;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const size_t available = text.size() - pos;
    if (p[0] < 0x80) {
      ++pos;
      continue;
    }
    // The common two- and three-byte forms inline; the lead bytes with narrower second-byte
    // ranges (0xE0, 0xED) and four-byte forms go through scanSequence.
    if (p[0] >= 0xC2 && p[0] <= 0xDF && available >= 2 && isContinuation(p[1])) {
      pos += 2;
      continue;
    }
    if (p[0] >= 0xE1 && p[0] <= 0xEF && p[0] != 0xED && available >= 3 && isContinuation(p[1]) &&
        isContinuation(p[2])) {
      pos += 3;
      continue;
    }
    const Sequence sequence = scanSequence(text, pos);
    if (sequence.kind != SequenceKind::kValid) return pos;
    pos += sequence.length;
  }
  return pos;
}

}  // namespace

WellFormedUtf8::WellFormedUtf8(std::string_view text) : view_(text) {
  size_t pos = firstIllFormed(text);
  if (pos == text.size()) return;
  repaired_.reserve(text.size() + 16);
  repaired_.append(text.substr(0, pos));
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      repaired_.push_back(text[pos++]);
      continue;
    }
    const Sequence sequence = scanSequence(text, pos);
    if (sequence.kind == SequenceKind::kValid) {
      repaired_.append(text.substr(pos, sequence.length));
    } else {
      repaired_.append(kReplacementCharacter);
    }
    pos += sequence.length;
  }
  view_ = repaired_;
}

}  // namespace quillet::tokenizer
