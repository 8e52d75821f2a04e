/*
 * Gathers a parameter number from controllers 99 and 98, in either order, and rewrites the
 * caller's arguments when data arrives on 6 or 38. The state stays with its channel between calls,
 * so one selection can serve several data entries.
 */
#include "voice/NrpnDecoder.h"

#include "platform/os/Clock.h"

namespace {
int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

NrpnDecoder::NrpnDecoder() = default;

bool NrpnDecoder::decode(int channel, int& controller, int& value) {
  if (channel < 0 || channel >= kChannels) return false;
  ChannelState& c = channels_[channel];
  const uint32_t now = plat::timeMs();
  switch (controller) {
    case 99:
      c.msb = value;
      c.selectionTime = now;
      break;
    case 98:
      c.lsb = value;
      c.selectionTime = now;
      break;
    case 101:
    case 100:
      // An RPN selection: whatever data follows belongs to it, not to the NRPN before.
      c.msb = -1;
      c.lsb = -1;
      c.selectionTime = -1;
      return false;
    default: break;
  }
  // A data entry sets selectionTime to -1, which switches this timeout off: a 38 may follow its 6
  // at any later time.
  if (c.selectionTime != -1 && plat::msDiff(now, static_cast<uint32_t>(c.selectionTime)) >= kSelectionWindowMs)
    return false;
  if (c.msb < 0 || c.lsb < 0) return false;
  if (controller == 6) {
    c.selectionTime = -1;
    c.dataMsb = value;
    controller = clampInt(c.msb * 128 + c.lsb, 0, 16383);
    value = clampInt(value, 0, 127);
    return true;
  }
  if (controller == 38) {
    c.selectionTime = -1;
    controller = clampInt(c.msb * 128 + c.lsb, 0, 16383);
    // With 2 kept from controller 6, a value of 5 gives 2 * 128 + 5 = 261.
    value = clampInt(c.dataMsb * 128 + value, 0, 16383);
    return true;
  }
  return false;
}
