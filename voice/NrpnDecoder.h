#pragma once
#include <cstdint>

// Turns the controller sequence of a non-registered parameter number (99 number MSB, 98
// number LSB, 6 data MSB, optionally 38 data LSB) into complete (number, value) pairs, one
// decoder state per MIDI channel. A selection only counts for 1000 ms until its first data
// entry; a registered-parameter selection (101 or 100) ends any pending NRPN selection, so
// the data entry meant for the RPN is never read as an NRPN. Audio thread only.
class NrpnDecoder {
 public:
  static constexpr int kChannels = 16;
  static constexpr int32_t kSelectionWindowMs = 1000;

  NrpnDecoder();

  // True with controller = the 14-bit parameter number and value = the data (0..127 after
  // controller 6, 0..16383 after controller 38); false leaves both as they came.
  bool decode(int channel, int& controller, int& value);

 private:
  struct ChannelState {
    int32_t msb = -1;
    int32_t lsb = -1;
    int64_t selectionTime = -1;  // a clock reading, or -1 when no selection waits
    int32_t dataMsb = 0;
  };
  ChannelState channels_[kChannels];
};
