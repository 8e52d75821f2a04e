#pragma once
// 32-bit float WAV files (format 3, IEEE float) from per-channel buffers.
#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

// The file's bytes: RIFF header, an 18-byte "fmt " chunk, a "fact" chunk and the interleaved
// little-endian samples. Channels shorter than the longest are padded with silence.
std::vector<uint8_t> encodeWavFloat32(const std::vector<std::vector<float>>& channels, uint32_t sampleRate);

// Writes the file (UTF-8 path); false with a reason in error on failure.
bool writeWavFloat32(const std::string& path, const std::vector<std::vector<float>>& channels,
                     uint32_t sampleRate, std::string& error);

}  // namespace vhost
