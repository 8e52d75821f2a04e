#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/PathName_c.h"
#include "oscillator/WaveBase_c.h"

// Reference record of a loaded sample: a packed id (bank x 4000 + index x 4 + kind) with a
// name and, for borrowed buffers, their data pointer.
//   kind 0: no sample; 1: a sample whose release is announced to the listener;
//   2: a sample whose buffers belong to someone else.
// Divisions truncate toward zero.
class SampleInfo_c {
public:
  SampleInfo_c() = default;
  virtual ~SampleInfo_c() = default;

  virtual void assignFrom(const SampleInfo_c& other);
  virtual int setId(int bank, int index, int kind);
  virtual void setName(const PathName_c& path);
  virtual void markAnnounced();
  virtual void markBorrowed(void* data);
  virtual void clearKind();
  virtual int bank() const { return id_ / 4000; }
  virtual int index() const { return id_ / 4 - (id_ / 4000) * 1000; }
  virtual int kind() const { return id_ % 4; }
  virtual const PathName_c& name() const { return name_; }
  virtual void* data() const { return data_; }
  virtual bool isEmpty() const { return kind() == 0; }
  virtual bool isSet() const { return kind() != 0; }
  virtual bool isAnnounced() const { return kind() == 1; }
  virtual bool isBorrowed() const { return kind() == 2; }

  int id() const { return id_; }
  void clearName() { name_ = PathName_c(); }

private:
  int id_ = 0;
  PathName_c name_;  // the path text with its absolute flag
  void* data_ = nullptr;
};

// Told when the loader lets go of an announced sample.
class SampleListener {
public:
  virtual ~SampleListener() = default;
  virtual void sampleChanged(SampleInfo_c& record) = 0;
};

// Reads an audio file (RIFF WAVE, AIFF/AIFC, or the raw float format with the extensions
// J8T/J8U) into one or two float buffers with its rate and loop points. Every failure
// gives a negative code (see the table in WaveSample_c.cpp); a failed load leaves the
// loader empty.
//
// The whole file is read into memory first (at most kMaxFileBytes) and every size found in
// it is checked against the bytes really there before anything is allocated or read, so a
// lying header cannot make the loader allocate more than the file could fill.
class WaveSample_c : public WaveBase_c {
public:
  static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;
  static constexpr int kMaxFrames = 1 << 26;  // per channel

  enum class Format { Wav, Aiff, Raw };

  WaveSample_c();
  ~WaveSample_c() override;
  WaveSample_c(const WaveSample_c&) = delete;
  WaveSample_c& operator=(const WaveSample_c&) = delete;

  // Chooses the reader by the extension (without regard to case): WAV; AIF or AIFF; J8T or
  // J8U. True when at least one frame was read; lastResult() keeps the code.
  bool loadFile(const PathName_c& path);
  // The readers over bytes already in memory; each starts with unload(). Return the frame
  // count or a negative code.
  int loadWav(const uint8_t* data, size_t size);
  int loadAiff(const uint8_t* data, size_t size);
  int loadRaw(const uint8_t* data, size_t size);
  int loadMemory(Format f, const uint8_t* data, size_t size);

  bool unload();
  virtual void attachListener(const SampleInfo_c& record, SampleListener* listener);
  void notifyChanged() override;

  int lastResult() const { return lastResult_; }
  const float* left() const { return left_; }
  const float* right() const { return right_; }
  int frameCount() const { return frames_; }
  int channels() const { return channels_; }
  int bitsPerSample() const { return bits_; }
  int sampleRate() const { return sampleRate_; }
  int loopStart() const { return loopStart_; }
  int loopEnd() const { return loopEnd_; }
  bool loopSet() const { return loopSet_; }
  bool bigEndian() const { return bigEndian_; }
  bool isFloat() const { return float_; }
  bool isAifc() const { return aifc_; }
  int64_t dataSize() const { return dataSize_; }
  SampleInfo_c& info() { return info_; }
  const SampleInfo_c& info() const { return info_; }

  // One stored sample of k bytes to a float, in the loader's decoding rules. signed8 tells
  // 8-bit AIFF data (signed) from 8-bit WAV data (unsigned, 128 = 0).
  static float decodeSample(const uint8_t* p, int k, bool bigEndian, bool isFloat, bool signed8);

private:
  struct Reader;
  struct CuePoint {
    int32_t id = -1;
    int32_t offset = 0;
  };

  bool beginLoad(bool bigEndian, const uint8_t*& data, size_t size);
  void releaseBuffers();
  int finish(int result);
  int readWavFmt(Reader& r);
  int readWavData(Reader& r, uint32_t chunkSize);
  int readWavSmpl(Reader& r);
  int readWavCue(Reader& r);
  int readWavSlnt(Reader& r);
  int readAiffComm(Reader& r, bool readCompression, uint32_t& frames);
  int readAiffSsnd(Reader& r, uint32_t frames);
  int readAiffMarks(Reader& r, int beginId, int endId);
  int bytesPerSample() const;  // 1, 2, 3, 4 or 8; -150 or -151 when unsupported
  // Checks that frames x channels x k bytes are there, allocates both buffers and decodes
  // the interleaved data at p.
  int readInterleaved(const uint8_t* p, int64_t available, uint64_t frames, int k, bool signed8);
  int allocate(uint64_t frames);
  // Whether every sample read is a number (not NaN, not infinite).
  bool allFinite() const;

  int16_t channels_ = 0;
  int16_t bits_ = 0;
  int sampleRate_ = -1;
  int frames_ = 0;
  float* left_ = nullptr;
  float* right_ = nullptr;
  int loopStart_ = 0;
  int loopEnd_ = 0;
  bool loopSet_ = false;
  bool bigEndian_ = false;
  bool float_ = false;
  bool aifc_ = false;
  int64_t dataSize_ = 0;
  CuePoint cues_[8];
  SampleInfo_c info_;
  SampleListener* listener_ = nullptr;
  int lastResult_ = 0;
};

// a / b, or 1e9 when b is 0 or not comparable with 0.
float safeDivide(float a, float b);
