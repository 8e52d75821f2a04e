/*
 * Checks the float WAV encoder byte by byte, then checks that the file writer puts those same
 * encoded bytes on disk and reports a path it cannot create.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/testhost/WavWriter.h"

namespace wav_writer_test {

namespace {

TEST(WavWriter, FloatFileLayoutIsExact) {
  const std::vector<std::vector<float>> channels = {{1.0f, -0.5f}, {0.25f}};
  const std::vector<uint8_t> bytes = vhost::encodeWavFloat32(channels, 48000);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 26 for fmt, 12 for fact and 24 for
  // data give 66. The shorter second channel is filled up to two frames.
  const std::vector<uint8_t> expected = {
      'R', 'I', 'F', 'F', 66, 0, 0, 0, 'W', 'A', 'V', 'E',
      'f', 'm', 't', ' ', 18, 0, 0, 0, 3, 0, 2, 0,  // IEEE float, 2 channels
      0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0,        // 48000 Hz, 384000 bytes/s
      8, 0, 32, 0, 0, 0,                            // block align, bits, no extension
      'f', 'a', 'c', 't', 4, 0, 0, 0, 2, 0, 0, 0,   // 2 frames
      'd', 'a', 't', 'a', 16, 0, 0, 0,
      0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3E,           // 1.0, 0.25
      0, 0, 0, 0xBF, 0, 0, 0, 0,                    // -0.5, padded 0.0
  };
  EXPECT_EQ(bytes, expected);
}

TEST(WavWriter, WritesTheEncodedBytes) {
  // The writer takes UTF-8 (the test framework's folder is in the ANSI code page on Windows).
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vhost_wav_test.wav";
  const std::u8string text = file.u8string();
  // u8string returns char8_t characters in C++20, so they are copied one by one into a plain
  // string.
  const std::string path(text.begin(), text.end());
  std::string error;
  const std::vector<std::vector<float>> mono = {{0.5f, 0.25f, -1.0f}};
  ASSERT_TRUE(vhost::writeWavFloat32(path, mono, 44100, error)) << error;
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(bytes, vhost::encodeWavFloat32(mono, 44100));
  std::filesystem::remove(file);
  // The path runs through the file just removed, so its parent folder does not exist.
  EXPECT_FALSE(vhost::writeWavFloat32(path + "/no/such/folder.wav", mono, 44100, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);
}

}  // namespace

}  // namespace wav_writer_test
