#pragma once
// The preset import: records of the sister synthesizer format, which no part of ours claims,
// are read into modules with the sister format's parameter tables, and their values are
// carried over onto this engine. Settings that cannot be carried over are logged.
#include <cstdint>
#include <string>

#include "framework/PathName_c.h"
#include "import/AdvLFO_c.h"
#include "import/Chorus2_c.h"
#include "import/Delay2_c.h"
#include "import/DumelornGlo_c.h"
#include "import/Env5s_c.h"
#include "import/EnvADSFR_c.h"
#include "import/FilterCM_c.h"
#include "import/FilterMoog_c.h"
#include "import/FilterSV3_c.h"
#include "import/FilterSaturator_c.h"
#include "import/FilterXM_c.h"
#include "import/OscAnalog3_c.h"
#include "import/OscDigital3_c.h"
#include "import/OscNoiseWPB_c.h"
#include "import/Pan_c.h"
#include "import/WaveROM3C_c.h"
#include "voice/StepSeq_c.h"

class Synth;
class WaveROMVeltrane_c;

// The parts of the engine the import writes. The voices share their parts' parameter sets,
// so the parts of the first voice stand for all of them.
struct MapperTargets {
  static constexpr int kLfos = 4;
  static constexpr int kEnvelopes = 12;
  static constexpr int kWaveStores = 4;
  static constexpr int kChoruses = 4;  // the sister's choruses reach the first four slots' instances
  static constexpr int kDelays = 6;
  Synth* owner = nullptr;       // the plug-in: the oscillators' owner, the log's folder
  Part_c* globals = nullptr;    // the global sound parameters ('SYG3')
  Part_c* matrix = nullptr;     // the modulation matrix
  Part_c* generator = nullptr;  // the voice's generator: four oscillator-filter pairs
  Part_c* lfo[kLfos] = {};      // the voice's LFOs 0..3
  Part_c* envelope[kEnvelopes] = {};              // the voice's envelopes: Amp 1..4, Cut 1..4, Mod 1..3, Main
  WaveROMVeltrane_c* waveStore[kWaveStores] = {};  // one per oscillator slot
  Part_c* sequencer = nullptr;                     // the instrument's arpeggiator ('SEQ2')
  Part_c* chorus[kChoruses] = {};                  // "CHORUS 2" instances of FX slots 0..3
  Part_c* delay[kDelays] = {};                     // "DELAY (MOD)" instances of FX slots 0..5
};

class Mapper_c {
 public:
  static constexpr int kGenerators = 4;
  static constexpr int kFilters = 2;
  static constexpr int kEnvelopes = 8;
  static constexpr int kSlotEntries = 8;  // entries 4..7 only take overflow, never read
  static constexpr int kOscillatorSlots = 4;
  static constexpr int kModules = 17;
  static constexpr const char* kLogName = "Mapper.log";

  // What a 'SYG2' record leaves for the module records of its preset.
  struct Routing {
    bool generatorOn[kGenerators];
    int32_t generatorType[kGenerators];  // -1 none, 0 analog, 1 digital, 2 noise
    bool generatorDual[kGenerators];     // feeds both sister filters
    bool filterOn[kFilters];
    int32_t filterType[kFilters];        // -1 none, 0 Silk, 1 Cream, 2 Scream, 3 Comb
    bool envelopeIsAdsfr[kEnvelopes];
    int32_t slotGenerator[kSlotEntries];  // per oscillator slot: the sister generator, -1 none
    int32_t slotFilter[kSlotEntries];     // per oscillator slot: the sister filter, -1 none

    Routing() { clear(); }
    void clear();
    // The first (nth = 0) or second (nth = 1) oscillator slot of generator n; -1 without one.
    int generatorSlot(int n, int nth) const;
    bool isSlotOfFilter(int slot, int k) const { return slotFilter[slot] == k; }
  };

  Mapper_c();
  ~Mapper_c();
  Mapper_c(const Mapper_c&) = delete;
  Mapper_c& operator=(const Mapper_c&) = delete;

  // Binds the modules and declares their parameters (once); until then every record is refused.
  void init(const MapperTargets& targets);
  bool isInitialised() const { return initialised_; }

  // A new program begins: the routing of the last one and the values its records left in the
  // modules are forgotten.
  void beginProgram();

  // A record of a program that no registered part took: `record` points at its header,
  // `bytes` is its size, `order` its order word (which sister generator, filter, envelope or
  // effect it belongs to). The byte size when it is one of ours (mapped or not); -1 when the
  // mapper is not initialised, the id is not one of ours, the record is too short for its
  // header, or a global record's routing cannot be done (then nothing of the engine has
  // changed).
  int32_t mapPreset(int32_t partId, int32_t order, const uint8_t* record, int32_t bytes, int32_t copy);
  // Whether a record mapped since the last call was carried over only in part (its routing
  // could not be built whole: the log says "Mapping unsuccessful"); the answer clears it. The
  // sound still loads as far as it maps; the bank converter leaves such a preset out.
  bool takeUnsuccessful() {
    const bool was = unsuccessful_;
    unsuccessful_ = false;
    return was;
  }

  // Appends "%5d %-40s <%s>\n" (seconds of the millisecond clock, the subject, the message)
  // to "Mapper.log" in the log folder; nothing when the file cannot be opened.
  void writeMapperLog(const std::string& message);
  // The log's file: in the plug-in's folder, or in the user settings folder where that
  // folder cannot be written to; a folder given here takes precedence over both.
  PathName_c logPath() const;
  void setLogFolder(const PathName_c& folder) { logFolder_ = folder; }
  void setLogSubject(const std::string& subject) { logSubject_ = subject; }
  const std::string& logSubject() const { return logSubject_; }

  const Routing& routing() const { return routing_; }
  // The module that reads records of this part id; null for an id that is not ours. (What is
  // handed out may be written: the next program sets the modules back.)
  Part_c* module(int32_t partId) {
    modulesTouched_ = true;
    return findModule(partId);
  }
  DumelornGlo_c& globalRecord() {
    modulesTouched_ = true;
    return glo_;
  }

  // Texts of the sister format as this engine names them (unchanged when there is none).
  static void translateMatrixSource(std::string& text);
  static void translateMatrixDestination(std::string& text);
  static void translateEffectType(std::string& text);
  // The level offset (0.2 dB steps) that a sister filter balance gives filter 0 or 1; a
  // balance that silences the filter gives kSilentOffset.
  static int32_t balanceToLevel(int32_t balance, int filter);
  static constexpr int32_t kSilentOffset = -100000;

 private:
  // Group matcher: the first group one of whose texts equals the text (letter case aside,
  // length and blanks counting) gives the group's first text.
  static void translateName(const char* const* table, std::string& text);
  Part_c* findModule(int32_t partId);
  int32_t mapGlobalRecord();
  // Routing steps of a 'SYG2' record into `r` (logging as it goes); false when an FM or AM
  // route finds no slot, so the record cannot be mapped.
  bool computeRouting(Routing& r);
  void mapMatrix();
  // The module records (everything but 'SYG2'); `o` is the record's order.
  void mapModuleRecord(int32_t partId, int32_t o);
  void mapLfo(int32_t o);
  void mapWaveSet(int generator);
  void mapDigitalOscillator(int generator);
  void mapAnalogOscillator(int generator);
  void mapSequencer();
  void mapChorus(int32_t o);
  void mapPan(int generator);
  void mapSaturator(int32_t o);
  // A filter record: its shape preset (-1 none) and its cutoff, resonance and key-follow,
  // written to the given oscillator slots.
  void mapFilter(const int* slots, int count, int preset, int32_t cutoff, int32_t resonance, int32_t keyFollow);
  void mapAdsfrEnvelope(int envelope);
  void mapEnvelope(int k);
  void mapDelay(int32_t o);
  void logFiveStageEnvelope(int envelope);
  // The oscillator slots of generator n (at most two) or of filter k (up to four).
  int slotsOfGenerator(int n, int* slots) const;
  int slotsOfFilter(int k, int* slots) const;
  WaveROMVeltrane_c* waveStore(int slot) const;
  void mapGenerators();
  void mapFilters();
  void mapEffects();
  int32_t convertMainVolume(int32_t sister) const;
  int32_t convertVoices(int32_t sister) const;
  void logf(const char* format, ...);
  // An edit of a wave store refused because a build held it past the wait: the converted
  // sound lacks it, and the log says so.
  void logIfRefused(bool done, const char* edit, int slot);

  std::string logSubject_;
  bool initialised_ = false;
  // Whether a module may hold values other than its defaults: set by every record and every
  // hand-out of a module, cleared when a program sets them back (most programs bring no
  // sister record, and the modules then stay as the last one left them).
  bool modulesTouched_ = true;
  MapperTargets targets_;
  PathName_c logFolder_;

  AdvLFO_c lfo_;
  ParaSet_c* lfoSet_ = nullptr;
  DumelornGlo_c glo_;
  ParaSet_c* gloSet_ = nullptr;
  bool unsuccessful_ = false;  // see takeUnsuccessful
  Routing routing_;
  WaveROM3C_c waves_;
  ParaSet_c* wavesSet_ = nullptr;
  OscDigital3_c digital_;
  ParaSet_c* digitalSet_ = nullptr;
  OscAnalog3_c analog_;
  ParaSet_c* analogSet_ = nullptr;
  OscNoiseWPB_c noise_;
  ParaSet_c* noiseSet_ = nullptr;
  StepSeq_c sequencer_;
  ParaSet_c* sequencerSet_ = nullptr;
  Chorus2_c chorus_;
  ParaSet_c* chorusSet_ = nullptr;
  Pan_c pan_;
  ParaSet_c* panSet_ = nullptr;
  FilterSaturator_c saturator_;
  ParaSet_c* saturatorSet_ = nullptr;
  FilterMoog_c moog_;
  ParaSet_c* moogSet_ = nullptr;
  FilterSV3_c stateVariable_;
  ParaSet_c* stateVariableSet_ = nullptr;
  FilterXM_c nonlinear_;
  ParaSet_c* nonlinearSet_ = nullptr;
  FilterCM_c comb_;
  ParaSet_c* combSet_ = nullptr;
  EnvADSFR_c adsfr_;
  ParaSet_c* adsfrSet_ = nullptr;
  Env5s_c fiveStage_;
  ParaSet_c* fiveStageSet_ = nullptr;
  Delay2_c delay_;
  ParaSet_c* delaySet_ = nullptr;
};
