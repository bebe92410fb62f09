// The key decoder over any bytes a terminal may send. Beyond the
// sanitizers it checks that a key split over several reads decodes as it
// does in one read, as happens when a terminal's sequence arrives in
// pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/shared/keys.h"

namespace {

// Longer unfinished sequences are refused where the decoder's pending
// bytes pass this length, which depends on how the bytes were split.
constexpr size_t kLongestSequence = 32;

void check(bool condition) {
  if (!condition) std::abort();
}

// Decodes key by key as decode_keys does, checking each result; false
// when some sequence was long enough to be cut by the length limit.
bool decode_one_by_one(std::string_view bytes) {
  bool short_sequences = true;
  size_t used = 0;
  while (used < bytes.size()) {
    platform::DecodedKey key = platform::decode_key(bytes.substr(used), true);
    check(key.status != platform::KeyStatus::kIncomplete);
    check(key.length >= 1 && key.length <= bytes.size() - used);
    if (key.length >= kLongestSequence) short_sequences = false;
    used += key.length;
  }
  return short_sequences;
}

std::vector<uint8_t> decode_in_pieces(std::string_view bytes, size_t piece) {
  platform::KeyDecoder decoder;
  std::vector<uint8_t> codes;
  for (size_t at = 0; at < bytes.size(); at += piece)
    platform::decode_keys(decoder, bytes.substr(at, piece), false, codes);
  platform::decode_keys(decoder, {}, true, codes);
  check(!platform::keys_pending(decoder));
  return codes;
}

// Every 0 starts an extended key: a scan code follows it.
void check_pairs(const std::vector<uint8_t>& codes) {
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == 0) check(++i < codes.size() && codes[i] != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool short_sequences = decode_one_by_one(bytes);

  platform::KeyDecoder whole;
  std::vector<uint8_t> codes;
  platform::decode_keys(whole, bytes, true, codes);
  check(!platform::keys_pending(whole));
  check_pairs(codes);

  if (short_sequences)
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}})
      check(decode_in_pieces(bytes, piece) == codes);
  return 0;
}
