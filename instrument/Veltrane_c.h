#pragma once
// The product: the plug-in object the exported entry creates. It owns the instrument with its
// effect chain, the 32 voices, the wave stores and the product's parts, registers them in the
// synth's part registry in the order of every program's records, and wires the fifteen audio
// buses of the signal path through the patch bay.
#include <cstdint>

#include "editor/VeltraneTmp_c.h"
#include "instrument/HostParamTable.h"
#include "framework/FileList_c.h"
#include "instrument/VeltraneGlo_c.h"
#include "instrument/VeltraneInst_c.h"
#include "instrument/VeltraneTone_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveEditHost.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/WaveSample_c.h"
#include "shell/Synth.h"
#include "voice/InBuffer2_c.h"
#include "instrument/VeltraneMatrix_c.h"

class Veltrane_c : public Synth,
                   public ProgramChecksumSource,
                   public WaveEditHost,
                   public EditorStateOwner,
                   public MatrixHost {
 public:
  static constexpr int32_t kUniqueId = 0x54575631;  // 'TWV1'
  static constexpr int kWaveStores = 4;
  static constexpr int kVoiceCount = 32;
  static constexpr int kBuses = 7;            // downsample buses and effect buses each
  static constexpr int kDownsampleSamples = 128;
  static constexpr int kEffectSamples = 64;
  static constexpr int kEffectTargets = 24;
  static constexpr int kRowTableSize = 800;   // registration scratch
  static constexpr int kSoundSets = 9;

  explicit Veltrane_c(audioMasterCallback audioMaster);
  ~Veltrane_c() override;

  void open() override;

  // The instance of effect type 0..13 (clamped) for FX slot 0..5 (clamped).
  VariatorInst_c* getEffectInstance(int type, int slot);
  const char* getSoundSetName(int id) const;

  // ---- Synth hooks ----
  // A program load leaves the editor on the page it shows, with its browser title.
  int32_t setProgramChunk(int slot, const void* data, int32_t size, const char* name = nullptr) override;
  void createVoices() override;
  void outputBuffersChanged() override;
  void transportStarted() override;
  void initInstrumentParts(int first, int end) override;
  void refreshInstruments(int first, int end) override;
  void instrumentSetBendRange(int slot, int semitones) override;

  // ---- ProgramChecksumSource, WaveEditHost ----
  const MemC_c* firstProgramStore() const override { return programStore(0, 0); }
  void recordLevelUndo(int, int, bool) override {}
  void resetBlendAmounts() override { tmp_.resetBlendAmounts(); }

  // ---- EditorStateOwner ----
  WaveROMVeltrane_c* editorWaveStore(int oscillator) override { return waveStore(oscillator); }
  // The blend pages load these curves; until a page has loaded one there is nothing to blend toward.
  const LevelArray_c* waveBlendSource() override { return nullptr; }
  const LevelArray_c* filterBlendSource() override { return nullptr; }
  // The wave and filter-shape tools come with their commands; until then a choice does nothing.
  void waveformCommand(int, int, int) override {}
  void filterShapeCommand(int, int) override {}
  void closeWaveEditor() override;

  // ---- MatrixHost ----
  int matrixEffectType(int slot) override;
  void clearEffectTargets() override;
  void setEffectTarget(int n, int type, int slot, int parameter) override;
  void bindEffectTarget(int n, int destination, int type, int slot, int parameter) override;
  uint8_t* crossModUsage() override { return instrument_.usageFlags(); }
  void matrixFileOperation(Part_c* part, int copy, int operation) override;
  void refreshMatrixPage() override { refreshEditorPage(); }
  bool confirmMatrixInit() override;

  // ---- Parts and buses, for the instrument, the voices and tests ----
  VeltraneMatrix_c& matrix() { return matrix_; }
  VeltraneInst_c& instrument() { return instrument_; }
  VeltraneTone_c& tone(int i) { return tones_[i < 0 ? 0 : (i >= kVoiceCount ? kVoiceCount - 1 : i)]; }
  VeltraneGlo_c& globals() { return glo_; }
  VeltraneTmp_c& editorState() { return tmp_; }
  WaveROMVeltrane_c* waveStore(int i) const { return i >= 0 && i < kWaveStores ? waveStores_[i] : nullptr; }
  InBuffer2_c& downsampleBus(int k) { return dsBus_[clampBus(k)]; }
  InBuffer2_c& effectBus(int k) { return fxBus_[clampBus(k)]; }
  InBuffer2_c& hostOutputBus() { return hostOut_; }
  // Whether open registered every part and route.
  bool partsRegistered() const { return partsRegistered_; }
  bool earlyFormat() const { return earlyFormat_; }

 protected:
  void renderInstrument(int slot, int n) override;
  Lock_c* instrumentLock(int slot) override;
  // The registration scratch table (the caller frees it with delete[]); null when it cannot
  // be had, and open then fails.
  virtual int32_t* allocateRowTable();

 private:
  static int clampBus(int k) { return k < 0 ? 0 : (k >= kBuses ? kBuses - 1 : k); }
  bool registerParts();
  // The object an entry of the host-parameter table addresses (null when it does not exist).
  Part_c* hostTarget(hostparams::Target target, int instance, int effectType);
  bool wireVoicesAndParts();
  // Builds every wave store's frames at once (not for the audio thread).
  void buildWaveFrames();
  // The polyphony of the sound's "Voices" (mono is one voice with the mono flag).
  void applyVoiceCount();

  struct EffectTarget {
    Part_c* part = nullptr;
    int32_t parameter = -1;
    int32_t destination = -1;
  };
  static constexpr int kFxTypeEntry = 504;   // host-map entry of FX slot 1's "Fx Type"
  static constexpr int kFxSlotEntries = 117;  // entries per FX slot

  WaveROMVeltrane_c* waveStores_[kWaveStores] = {};
  VeltraneInst_c instrument_;
  VeltraneTone_c tones_[kVoiceCount];
  VeltraneMatrix_c matrix_;
  InBuffer2_c dsBus_[kBuses];
  InBuffer2_c fxBus_[kBuses];
  InBuffer2_c hostOut_;
  FileList_c waveformFiles_;
  FileList_c filterShapeFiles_;
  VeltraneGlo_c glo_;
  VeltraneTmp_c tmp_;
  EffectTarget effectTargets_[kEffectTargets];
  LevelArray_c oscillatorWork_{257, true};
  LevelArray_c oscillatorClip_{257, true};
  LevelArray_c filterWork_{241, false};
  LevelArray_c filterClip_{241, false};
  bool earlyFormat_ = false;
  WaveSample_c audioFile_;
  bool harmonicsImported_ = false;
  LevelArray_c importedHarmonics_{257, true};
  int32_t lastDrawnStep_ = -1;
  bool partsRegistered_ = false;
  bool voicesWired_ = false;
  float* hostOutputs_[2] = {};
};

Synth* makeVeltrane(audioMasterCallback audioMaster);
