#include "oscillator/WaveSample_c.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/os/Files.h"

// Result codes of the readers (all negative; a load returns its frame count otherwise):
//   -1 extension not recognised          -5 empty path, file cannot be opened or too large
//   -6 AIFF without "COMM" or "SSND"
//   -10 .. -50 WAV header missing or not "RIFF" ... "WAVE" (-10 also a short raw header)
//   -60 WAV: end of file before "fmt " and "data"; AIFF: seek to the next chunk failed
//   -65, -70 chunk id or size missing    -75, -80 AIFF form type missing or unknown
//   -80 .. -140 WAV "fmt " field missing or invalid (-90 format tag, -105 channels)
//   -90 .. -94 AIFF: "COMM" shorter than 18; seeks to "COMM", "SSND", "INST", "MARK" failed
//   -100, -105, -107, -110, -310, -320, -330, -335, -340 AIFF "COMM" field missing or invalid
//   -150, -151 unsupported bits per sample; 64 bits without float data
//   -162, -164 no memory for (or too many frames in) the left or right buffer (-162 also
//              when the file's bytes do not fit in memory)
//   -165 AIFF "SSND" offset cannot be skipped
//   -170, -171 sample data shorter than announced (mono, stereo)
//   -172 a float sample that is no number (NaN, infinite, or a double beyond the float range)
//   -180 WAV: seek past a chunk failed before "fmt " and "data"
//   -210, -220 AIFF "SSND" header missing
//   -310, -312, -330, -332 WAV "smpl" fields missing
//   -410, -430, -432, -434 WAV "slnt" fields missing (-430 also a cue id in "cue ")
//   -510, -532 WAV "cue " fields missing
//   -710 .. -714 AIFF "MARK" fields missing

// ------------------------------------------------------------------ SampleInfo_c

void SampleInfo_c::assignFrom(const SampleInfo_c& other) {
  id_ = other.id_;
  setName(other.name_);
}

int SampleInfo_c::setId(int bank, int index, int kind) {
  id_ = bank * 4000 + index * 4 + kind;
  return id_;
}

void SampleInfo_c::setName(const PathName_c& path) { name_ = path; }

void SampleInfo_c::markAnnounced() {
  data_ = nullptr;
  id_ = (id_ / 4) * 4 + 1;
}

void SampleInfo_c::markBorrowed(void* data) {
  data_ = data;
  id_ = (id_ / 4) * 4 + 2;
}

void SampleInfo_c::clearKind() {
  data_ = nullptr;
  id_ = (id_ / 4) * 4;
}

float safeDivide(float a, float b) {
  if (b == 0.0f || std::isnan(b)) return 1e9f;
  return a / b;
}

// ------------------------------------------------------------------ reading helpers

// A bounded view of the file's bytes: reads never pass limit (the end of the current chunk
// or of the file), so no size found in the file is trusted before it is checked.
struct WaveSample_c::Reader {
  const uint8_t* data;
  size_t limit;
  size_t pos;
  bool bigEndian;

  size_t remaining() const { return limit - pos; }
  const uint8_t* take(size_t n) {
    if (remaining() < n) {
      pos = limit;
      return nullptr;
    }
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  }
  bool skip(uint64_t n) {
    if (remaining() < n) {
      pos = limit;
      return false;
    }
    pos += static_cast<size_t>(n);
    return true;
  }
  bool u8(uint32_t& v) {
    const uint8_t* p = take(1);
    if (!p) return false;
    v = p[0];
    return true;
  }
  bool u16(uint32_t& v) {
    const uint8_t* p = take(2);
    if (!p) return false;
    v = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    return true;
  }
  bool u32(uint32_t& v) {
    const uint8_t* p = take(4);
    if (!p) return false;
    v = bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                  : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    return true;
  }
  bool tag(char out[4]) {
    const uint8_t* p = take(4);
    if (!p) return false;
    std::memcpy(out, p, 4);
    return true;
  }
  // A reader over the next n bytes (fewer when the file ends first).
  Reader sub(uint64_t n) const {
    Reader r = *this;
    r.limit = pos + static_cast<size_t>(std::min<uint64_t>(n, remaining()));
    return r;
  }
};

namespace {

bool isTag(const char t[4], const char* s) { return std::memcmp(t, s, 4) == 0; }

uint64_t readUnsigned(const uint8_t* p, int k, bool bigEndian) {
  uint64_t u = 0;
  for (int i = 0; i < k; ++i) u = (u << 8) | p[bigEndian ? i : k - 1 - i];
  return u;
}

}  // namespace

float WaveSample_c::decodeSample(const uint8_t* p, int k, bool bigEndian, bool isFloat, bool signed8) {
  if (isFloat && k == 4) {
    const uint32_t u = static_cast<uint32_t>(readUnsigned(p, 4, bigEndian));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  if (isFloat && k == 8) {
    const uint64_t u = readUnsigned(p, 8, bigEndian);
    double d;
    std::memcpy(&d, &u, 8);
    // A double beyond the float range has no float: no number, as the loader refuses it.
    if (!(std::fabs(d) <= static_cast<double>(FLT_MAX))) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(d);
  }
  if (k == 1) {
    if (signed8) return static_cast<float>(static_cast<int8_t>(p[0])) / 128.0f;
    return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
  }
  if (k == 2) {
    const int u = static_cast<int>(readUnsigned(p, 2, bigEndian));
    if (u > 0x7FFF) return static_cast<float>(u - 65536) * (1.0f / 32768.0f);
    return static_cast<float>(u) / 32767.0f;
  }
  const int kk = std::min(k, 4);
  const double u = static_cast<double>(readUnsigned(p, kk, bigEndian));
  const double m = std::ldexp(1.0, 8 * kk - 1) - 1.0;
  const double v = u > m ? (u - 2.0 * (m + 1.0)) / (m + 1.0) : u / m;
  return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

// ------------------------------------------------------------------ WaveSample_c

WaveSample_c::WaveSample_c() = default;

WaveSample_c::~WaveSample_c() { releaseBuffers(); }

void WaveSample_c::releaseBuffers() {
  if (!info_.isBorrowed()) {
    delete[] left_;
    delete[] right_;
  }
  left_ = nullptr;
  right_ = nullptr;
  frames_ = 0;
}

bool WaveSample_c::unload() {
  if (info_.isAnnounced()) notifyChanged();
  const bool had = left_ != nullptr || right_ != nullptr;
  releaseBuffers();
  info_.clearKind();
  info_.clearName();
  bigEndian_ = float_ = aifc_ = loopSet_ = false;
  return had;
}

void WaveSample_c::attachListener(const SampleInfo_c& record, SampleListener* listener) {
  info_.assignFrom(record);
  listener_ = listener;
}

void WaveSample_c::notifyChanged() {
  if (listener_ != nullptr && info_.isSet()) {
    listener_->sampleChanged(info_);
    info_.clearKind();
  }
}

// Starts a load: the old sample and the format state go. False for a missing buffer that
// claims a size; a missing empty one reads as zero bytes.
bool WaveSample_c::beginLoad(bool bigEndian, const uint8_t*& data, size_t size) {
  unload();
  channels_ = 0;
  bits_ = 0;
  sampleRate_ = -1;
  dataSize_ = 0;
  bigEndian_ = bigEndian;
  float_ = aifc_ = loopSet_ = false;
  for (CuePoint& c : cues_) c = CuePoint{};
  if (data == nullptr && size != 0) return false;
  static const uint8_t kEmpty = 0;
  if (data == nullptr) data = &kEmpty;
  return true;
}

int WaveSample_c::finish(int result) {
  if (result <= 0) releaseBuffers();  // no frames is a failed load for every caller
  for (CuePoint& c : cues_) c = CuePoint{};  // the cue list lives only while a file is read
  lastResult_ = result;
  return result;
}

int WaveSample_c::bytesPerSample() const {
  switch (bits_) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    case 64: return float_ ? 8 : -151;
    default: return -150;
  }
}

int WaveSample_c::allocate(uint64_t frames) {
  const bool stereo = channels_ == 2;
  if (frames > static_cast<uint64_t>(kMaxFrames)) return -162;
  const size_t n = static_cast<size_t>(frames) + 17;  // 16 zero frames past the end for readers
  left_ = new (std::nothrow) float[n]();
  if (left_ == nullptr) return -162;
  if (stereo) {
    right_ = new (std::nothrow) float[n]();
    if (right_ == nullptr) return -164;
  }
  frames_ = static_cast<int>(frames);
  return 0;
}

int WaveSample_c::readInterleaved(const uint8_t* p, int64_t available, uint64_t frames, int k, bool signed8) {
  const bool stereo = channels_ == 2;
  // frames < 2^32, channels <= 2, k <= 8: the product cannot overflow 64 bits.
  const uint64_t need = frames * static_cast<uint64_t>(channels_) * static_cast<uint64_t>(k);
  if (available < 0 || need > static_cast<uint64_t>(available)) return stereo ? -171 : -170;
  if (const int rc = allocate(frames); rc < 0) return rc;
  const int step = k * channels_;
  for (int i = 0; i < frames_; ++i, p += step) {
    left_[i] = decodeSample(p, k, bigEndian_, float_, signed8);
    if (stereo) right_[i] = decodeSample(p + k, k, bigEndian_, float_, signed8);
  }
  return float_ && !allFinite() ? -172 : 0;
}

bool WaveSample_c::allFinite() const {
  // Integer samples are always numbers; only float data can hold these bit patterns.
  for (int i = 0; i < frames_; ++i)
    if (!std::isfinite(left_[i]) || (right_ != nullptr && !std::isfinite(right_[i]))) return false;
  return true;
}

bool WaveSample_c::loadFile(const PathName_c& path) {
  unload();
  const std::string ext = getExtension(path.text());
  Format f;
  if (equalsNoCase(ext, "WAV"))
    f = Format::Wav;
  else if (equalsNoCase(ext, "J8T") || equalsNoCase(ext, "J8U"))
    f = Format::Raw;
  else if (equalsNoCase(ext, "AIF") || equalsNoCase(ext, "AIFF"))
    f = Format::Aiff;
  else
    return finish(-1) > 0;
  if (path.empty()) return finish(-5) > 0;
  std::vector<uint8_t> bytes;
  bool noMemory = false;
  if (!plat::files::readFile(path.text(), bytes, kMaxFileBytes, &noMemory)) return finish(noMemory ? -162 : -5) > 0;
  const int result = loadMemory(f, bytes.data(), bytes.size());
  if (result > 0) info_.setName(path);
  return result > 0;
}

int WaveSample_c::loadMemory(Format f, const uint8_t* data, size_t size) {
  switch (f) {
    case Format::Wav: return loadWav(data, size);
    case Format::Aiff: return loadAiff(data, size);
    case Format::Raw: return loadRaw(data, size);
  }
  return finish(-1);
}

// ------------------------------------------------------------------ RIFF WAVE

int WaveSample_c::loadWav(const uint8_t* data, size_t size) {
  if (!beginLoad(false, data, size)) return finish(-5);
  Reader r{data, size, 0, false};
  char t[4];
  uint32_t v;
  if (!r.tag(t)) return finish(-10);
  if (!isTag(t, "RIFF")) return finish(-20);
  if (!r.u32(v)) return finish(-30);
  if (!r.tag(t)) return finish(-40);
  if (!isTag(t, "WAVE")) return finish(-50);

  bool haveFmt = false, haveData = false;
  for (;;) {
    if (r.remaining() < 4) return finish(haveFmt && haveData ? frames_ : -60);
    r.tag(t);
    uint32_t chunkSize;
    if (!r.u32(chunkSize)) return finish(-70);
    Reader body = r.sub(chunkSize);  // the handlers read only inside the chunk
    int rc = 0;
    if (isTag(t, "fmt ")) {
      if (!haveFmt) {  // a repeated "fmt " would change the layout under data already read
        rc = readWavFmt(body);
        haveFmt = rc == 0;
      }
    } else if (isTag(t, "data")) {
      if (!haveData) {  // only the first "data" chunk is read
        rc = readWavData(body, chunkSize);
        haveData = rc == 0;
      }
    } else if (isTag(t, "smpl")) {
      rc = readWavSmpl(body);
    } else if (isTag(t, "cue ")) {
      rc = readWavCue(body);
    } else if (isTag(t, "slnt")) {
      rc = readWavSlnt(body);
    }
    if (rc < 0) return finish(rc);
    // A size with the top bit set reads as a negative seek distance: the seek fails.
    if (static_cast<int32_t>(chunkSize) < 0) return finish(haveFmt && haveData ? frames_ : -180);
    const uint64_t next = static_cast<uint64_t>(r.pos) + chunkSize + (chunkSize & 1u);
    r.pos = static_cast<size_t>(std::min<uint64_t>(next, r.limit));  // past the end: end of file
  }
}

int WaveSample_c::readWavFmt(Reader& r) {
  uint32_t v;
  if (!r.u16(v)) return -80;
  if (v == 3)
    float_ = true;
  else if (v != 1)
    return -90;
  if (!r.u16(v)) return -100;
  if (v != 1 && v != 2) return -105;
  channels_ = static_cast<int16_t>(v);
  if (!r.u32(v)) return -110;
  sampleRate_ = static_cast<int>(v);
  if (!r.u32(v)) return -120;
  if (!r.u16(v)) return -130;
  if (!r.u16(v)) return -140;
  bits_ = static_cast<int16_t>(v);
  return 0;
}

int WaveSample_c::readWavData(Reader& r, uint32_t chunkSize) {
  if (channels_ == 0) return -150;  // "data" before "fmt "
  const int k = bytesPerSample();
  if (k < 0) return k;
  dataSize_ = chunkSize;
  const uint64_t frames = chunkSize / static_cast<uint64_t>(k * channels_);
  return readInterleaved(r.data + r.pos, static_cast<int64_t>(r.remaining()), frames, k, false);
}

int WaveSample_c::readWavSmpl(Reader& r) {
  uint32_t count, v, start, end;
  r.skip(28);
  if (!r.u32(count)) return -310;
  if (!r.u32(v)) return -312;
  if (static_cast<int32_t>(count) >= 1) {
    r.skip(8);
    if (!r.u32(start)) return -330;
    if (!r.u32(end)) return -332;
    loopStart_ = static_cast<int>(start);
    loopEnd_ = static_cast<int>(end);
  }
  loopSet_ = true;
  return 0;
}

int WaveSample_c::readWavCue(Reader& r) {
  uint32_t count, id, offset;
  if (!r.u32(count)) return -510;
  // Each point reads from the chunk, so a lying count ends at the chunk's end.
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.u32(id)) return -430;
    r.skip(16);
    if (!r.u32(offset)) return -532;
    if (i < 8) cues_[i] = CuePoint{static_cast<int32_t>(id), static_cast<int32_t>(offset)};
  }
  return 0;
}

int WaveSample_c::readWavSlnt(Reader& r) {
  uint32_t count, id, length, third;
  if (!r.u32(count)) return -410;
  if (static_cast<int32_t>(count) <= 0) return 0;  // no record to read
  if (!r.u32(id)) return -430;
  if (!r.u32(length)) return -432;
  if (!r.u32(third)) return -434;
  if (!loopSet_) {
    int64_t start = 0;
    for (const CuePoint& c : cues_)
      if (c.id == static_cast<int32_t>(id)) {
        start = c.offset;
        break;
      }
    const int64_t end = start + static_cast<int32_t>(length);
    loopStart_ = static_cast<int>(start);
    loopEnd_ = static_cast<int>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
  }
  return 0;
}

// ------------------------------------------------------------------ AIFF and AIFC

int WaveSample_c::loadAiff(const uint8_t* data, size_t size) {
  if (!beginLoad(true, data, size)) return finish(-5);
  struct Found {
    bool have = false;
    size_t pos = 0;
    uint32_t size = 0;
  } comm, ssnd, inst, mark;
  Reader r{data, size, 0, true};
  char t[4];
  for (;;) {
    if (r.remaining() == 0) break;
    if (!r.tag(t)) return finish(-65);
    uint32_t chunkSize;
    if (!r.u32(chunkSize)) return finish(-70);
    // A negative size would seek backwards, possibly onto the same chunk again.
    if (static_cast<int32_t>(chunkSize) < 0) return finish(-60);
    if (isTag(t, "FORM")) {
      if (!r.tag(t)) return finish(-75);
      if (isTag(t, "AIFC"))
        aifc_ = true;
      else if (!isTag(t, "AIFF"))
        return finish(-80);
      continue;  // the form's chunks follow its type
    }
    Found* f = isTag(t, "COMM") ? &comm : isTag(t, "SSND") ? &ssnd : isTag(t, "INST") ? &inst
                                                           : isTag(t, "MARK") ? &mark : nullptr;
    if (f != nullptr && !f->have) *f = Found{true, r.pos, chunkSize};  // the first of each counts
    const uint64_t next = static_cast<uint64_t>(r.pos) + chunkSize + (chunkSize & 1u);
    r.pos = static_cast<size_t>(std::min<uint64_t>(next, r.limit));
  }

  bool soundRead = false;
  if (comm.have && ssnd.have && comm.size > 0 && ssnd.size > 0) {
    if (comm.size < 18) return finish(-90);
    const bool readCompression = (aifc_ && comm.size != 18) || comm.size > 22;
    if (comm.pos > size) return finish(-91);
    Reader c{data, size, comm.pos, true};
    c = c.sub(comm.size);
    uint32_t frames = 0;
    if (const int rc = readAiffComm(c, readCompression, frames); rc < 0) return finish(rc);
    if (ssnd.pos > size) return finish(-92);
    Reader s{data, size, ssnd.pos, true};  // the header is big-endian whatever the samples are
    s = s.sub(ssnd.size);
    if (const int rc = readAiffSsnd(s, frames); rc < 0) return finish(rc);
    soundRead = true;
  }
  if (inst.have && inst.size == 20 && mark.have && mark.size > 0) {
    if (inst.pos > size) return finish(-93);
    Reader in{data, size, inst.pos, true};
    in = in.sub(20);
    if (const uint8_t* p = in.take(20)) {
      const int mode = static_cast<int16_t>(p[8] << 8 | p[9]);
      const bool looped = mode == 1 || mode == 2;
      const int beginId = looped ? static_cast<int16_t>(p[10] << 8 | p[11]) : -1;
      const int endId = looped ? static_cast<int16_t>(p[12] << 8 | p[13]) : -1;
      if (mark.pos > size) return finish(-94);
      Reader m{data, size, mark.pos, true};
      m = m.sub(mark.size);
      if (const int rc = readAiffMarks(m, beginId, endId); rc < 0) return finish(rc);
    }
  }
  return finish(soundRead ? frames_ : -6);
}

int WaveSample_c::readAiffComm(Reader& r, bool readCompression, uint32_t& frames) {
  uint32_t v, exponent, mantissa;
  if (!r.u16(v)) return -100;
  if (v == 0 || v > 2) return -105;  // no channel at all would divide the data by zero
  channels_ = static_cast<int16_t>(v);
  if (!r.u32(frames)) return -107;
  if (!r.u16(v)) return -110;
  bits_ = static_cast<int16_t>(v);
  if (!r.u16(exponent)) return -310;
  if (!r.u32(mantissa)) return -320;
  const int e = std::clamp(static_cast<int>(exponent & 0xFF), 1, 30);
  sampleRate_ = static_cast<int>(mantissa >> (30 - e));
  if (readCompression) {
    if (!r.skip(4)) return -330;
    char t[4];
    if (!r.tag(t)) return -335;
    if (isTag(t, "NONE") || isTag(t, "twos")) {
    } else if (isTag(t, "sowt")) {
      bigEndian_ = false;
    } else if (isTag(t, "in24")) {
      bits_ = 24;
    } else if (isTag(t, "in32")) {
      bits_ = 32;
    } else if (isTag(t, "23ni")) {
      bits_ = 32;
      bigEndian_ = false;
    } else if (isTag(t, "fl32")) {
      bits_ = 32;
      float_ = true;
    } else if (isTag(t, "fl64")) {
      bits_ = 64;
      float_ = true;
    } else {
      return -340;
    }
  }
  return 0;
}

int WaveSample_c::readAiffSsnd(Reader& r, uint32_t frames) {
  uint32_t offset, block;
  if (!r.u32(offset)) return -210;
  if (!r.u32(block)) return -220;
  const int k = bytesPerSample();
  if (k < 0) return k;
  dataSize_ = static_cast<int64_t>(frames) * channels_ * k;
  if (static_cast<int32_t>(offset) > 0 && !r.skip(offset)) return -165;
  return readInterleaved(r.data + r.pos, static_cast<int64_t>(r.remaining()), frames, k, true);
}

int WaveSample_c::readAiffMarks(Reader& r, int beginId, int endId) {
  uint32_t count, id, position, length;
  if (!r.u16(count)) return -710;
  if (count < 2) return 0;
  bool haveBegin = false, haveEnd = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.u16(id)) return -711;
    if (!r.u32(position)) return -712;
    if (!r.u8(length)) return -713;
    if (!r.skip(length + ((length + 1) & 1u))) return -714;  // length byte and name: even
    const int markerId = static_cast<int16_t>(id);
    const int pos = static_cast<int32_t>(position);
    if (pos < 0) continue;
    if (beginId >= 0 && markerId == beginId) {
      loopStart_ = pos;
      haveBegin = true;
    }
    if (endId >= 0 && markerId == endId) {
      loopEnd_ = pos;
      haveEnd = true;
    }
  }
  if (haveBegin && haveEnd) loopSet_ = true;
  return 0;
}

// ------------------------------------------------------------------ raw float

int WaveSample_c::loadRaw(const uint8_t* data, size_t size) {
  if (!beginLoad(false, data, size)) return finish(-5);
  Reader r{data, size, 0, false};
  const uint8_t* h = r.take(40);
  if (h == nullptr) return finish(-10);
  const uint32_t bytes = h[8] * 1000000u + h[9] * 10000u + h[10] * 100u + h[11];
  if (h[12] != 1 && h[12] != 2) return finish(-105);
  channels_ = h[12];
  sampleRate_ = h[13] * 10000 + h[14] * 100 + h[15];
  bits_ = 24;
  dataSize_ = bytes;
  const uint64_t frames = bytes / (channels_ * 4u);
  const bool stereo = channels_ == 2;
  if (frames * channels_ * 4u > r.remaining()) return finish(stereo ? -171 : -170);
  if (const int rc = allocate(frames); rc < 0) return finish(rc);
  const uint8_t* p = data + r.pos;
  for (int i = 0; i < frames_; ++i) left_[i] = decodeSample(p + 4 * i, 4, false, true, false);
  if (stereo) {
    p += static_cast<size_t>(frames_) * 4;
    for (int i = 0; i < frames_; ++i) right_[i] = decodeSample(p + 4 * i, 4, false, true, false);
  }
  if (!allFinite()) return finish(-172);
  return finish(frames_);
}
