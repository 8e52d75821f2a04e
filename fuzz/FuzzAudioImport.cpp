// Audio-file readers (WAV, AIFF/AIFC, raw float) over arbitrary bytes; the first byte picks
// the reader. A load either fails with a negative code and leaves the loader empty, or gives
// buffers of numbers whose frame count the input could have filled.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzInputs.h"
#include "oscillator/WaveSample_c.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static WaveSample_c loader;
  WaveSample_c::Format formats[3];
  formats[fuzzinput::kAudioWav] = WaveSample_c::Format::Wav;
  formats[fuzzinput::kAudioAiff] = WaveSample_c::Format::Aiff;
  formats[fuzzinput::kAudioRaw] = WaveSample_c::Format::Raw;
  const int r = loader.loadMemory(formats[data[0] % 3], data + 1, size - 1);
  if (r > 0) {
    if (loader.left() == nullptr || loader.frameCount() != r || static_cast<size_t>(r) > size) std::abort();
    volatile float last = loader.left()[r + 16];  // the padding must be there
    (void)last;
    if (loader.channels() == 2 && loader.right() == nullptr) std::abort();
    // Only numbers reach the analysis: a file with a NaN or an infinity is refused.
    for (int i = 0; i < r; ++i)
      if (!std::isfinite(loader.left()[i]) || (loader.right() != nullptr && !std::isfinite(loader.right()[i])))
        std::abort();
  } else if (loader.left() != nullptr || loader.right() != nullptr) {
    std::abort();
  }
  return 0;
}
