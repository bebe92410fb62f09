// The keyboard as the programs know it: the bytes a terminal sends for a
// key become DOS key codes. Pure functions over bytes; no I/O.
//
// An extended key reads as 0 followed by its scan code (Up = 0 72). A key a
// PC keyboard could not give the programs (a character code page 437
// lacks, an unknown or malformed escape sequence, a modified key the BIOS
// keyboard service drops) is refused: its bytes are consumed and no code
// comes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Scan codes of the extended keys the programs use.
inline constexpr uint8_t kScanAltX = 45;
inline constexpr uint8_t kScanF1 = 59;
inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF9 = 67;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPageUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPageDown = 81;
inline constexpr uint8_t kScanInsert = 82;
inline constexpr uint8_t kScanDelete = 83;

enum class KeyStatus {
  kKey,         // `code` is an ordinary key code
  kExtended,    // `code` is a scan code: the key reads as 0, then `code`
  kRefused,     // `length` bytes are no key; drop them
  kIncomplete,  // the bytes may begin a longer sequence: wait for more
};

struct DecodedKey {
  KeyStatus status = KeyStatus::kIncomplete;
  size_t length = 0;  // bytes of `bytes` that make this key
  uint8_t code = 0;
};

// Decodes the first key in `bytes` (which must not be empty).
// `input_ended` is the caller's word that no more bytes came within the
// short wait after the last one (about 25 ms): a lone ESC is then the ESC
// key (27), ESC and a letter is Alt and that letter, and an unfinished
// sequence is refused. Without it, a prefix of a sequence gives kIncomplete.
DecodedKey decode_key(std::string_view bytes, bool input_ended);

// The bytes received so far that do not yet make a whole key.
struct KeyDecoder {
  std::string pending;
};

// Appends `bytes` to the decoder and the codes of every whole key to `out`
// (an extended key as 0 and its scan code; refused keys give nothing).
// Bytes that may begin a longer sequence stay pending until more bytes
// come or the caller calls again with `input_ended` (bytes may be empty).
void decode_keys(KeyDecoder& decoder, std::string_view bytes, bool input_ended,
                 std::vector<uint8_t>& out);

// True while the decoder holds the start of a sequence.
inline bool keys_pending(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

}  // namespace platform
