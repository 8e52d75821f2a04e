/*
 * Builds the whole WAV image in memory, then hands it to the file in a single write. The encoder
 * appends each field byte by byte through the put helpers, so the byte order doesn't depend on the
 * host.
 */
#include "tools/testhost/WavWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vhost {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

std::FILE* openForWriting(const std::string& path) {
#if defined(_WIN32)
  // Length -1 makes n count the terminating zero, so a successful conversion gives at least 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return nullptr;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  return _wfopen(wide.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

std::vector<uint8_t> encodeWavFloat32(const std::vector<std::vector<float>>& channels, uint32_t sampleRate) {
  const auto numChannels = static_cast<uint32_t>(channels.size());
  size_t frames = 0;
  // The longest channel sets the frame count; with no channels it stays 0 and only headers are
  // produced.
  for (const auto& c : channels) frames = std::max(frames, c.size());
  const uint32_t blockAlign = numChannels * 4;
  const auto dataBytes = static_cast<uint32_t>(frames * blockAlign);

  std::vector<uint8_t> out;
  out.reserve(58 + dataBytes);
  putTag(out, "RIFF");
  // Counts what follows this field: 50 + dataBytes. Stereo with 100 frames has 800 data bytes, so
  // 850 here and 858 in the file.
  put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 18);
  put16(out, 3);  // IEEE float
  put16(out, numChannels);
  put32(out, sampleRate);
  put32(out, sampleRate * blockAlign);
  put16(out, blockAlign);
  put16(out, 32);
  put16(out, 0);  // no extension bytes
  putTag(out, "fact");
  put32(out, 4);
  put32(out, static_cast<uint32_t>(frames));
  putTag(out, "data");
  put32(out, dataBytes);
  for (size_t i = 0; i < frames; ++i) {
    for (const auto& c : channels) {
      const float s = i < c.size() ? c[i] : 0.0f;
      uint32_t bits;
      // Copies the bit pattern, where a cast would convert the value: 1.0f becomes 0x3F800000.
      std::memcpy(&bits, &s, 4);
      put32(out, bits);
    }
  }
  return out;
}

bool writeWavFloat32(const std::string& path, const std::vector<std::vector<float>>& channels,
                     uint32_t sampleRate, std::string& error) {
  const std::vector<uint8_t> bytes = encodeWavFloat32(channels, sampleRate);
  std::FILE* f = openForWriting(path);
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so the file is closed even after a short write; it also flushes, so its
  // failure means lost data.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace vhost
