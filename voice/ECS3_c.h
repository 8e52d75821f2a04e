#pragma once
// The MIDI controller assignment table: up to 128 assignments, each binding a controller
// (a control change 0..127 or an NRPN number) on one channel to one host-parameter map entry
// of one instrument slot, with a controller range, a parameter range and a curve. The
// assignments are the part's own parameters, so the table is stored as a parameter-set
// chunk (in the settings store, in module files).
//
// Threads: learning and controller handling run on the audio thread, touches and mode
// changes on the GUI thread. Every read or write of the entries goes through tableLock();
// the audio thread only tries it (and leaves the message alone when it is taken), so it
// never waits and never sees a half-written entry.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Lock_c.h"
#include "framework/Part_c.h"
#include "framework/RegistryStore.h"

// One assignment as readEntry and writeEntry exchange it.
struct ControllerAssignment {
  int32_t mode = 0;        // 0 free, 1 in use
  int32_t controller = 0;  // 0..127 control change, else the NRPN number
  int32_t mapEntry = -1;   // its magnitude is the target map entry
  float minPar = 0.0f;     // normalised
  float maxPar = 1.0f;
  int32_t minCC = 0;
  int32_t maxCC = 127;     // the real upper value
  int32_t slot = -1;
  int32_t channel = 0;
  int32_t curve = 0;
};

class ECS3_c : public Part_c {
 public:
  static constexpr int32_t kPartId = 0x45435332;  // 'ECS2'
  static constexpr int kEntries = 128;
  static constexpr int kFields = 11;
  static constexpr int kFirstEntryParameter = 7;
  static constexpr int kParameterCount = kFirstEntryParameter + kEntries * kFields;  // 1415
  static constexpr int32_t kVersion = 202;

  enum GlobalParameter { Version = 0, OnOffUnused = 1, Mode = 2, Unused = 3, Reserved1 = 4, ReservedSw0 = 5, ReservedSw1 = 6 };
  enum Field { CCIdx = 0, EditIdx, MinPar, MaxPar, InsIdx, MidiCh, Curve, EntryMode, MinCC, MaxCC, FieldUnused };
  enum EcsMode { ModeOff = 0, ModeLearn, ModeClear, ModeClearAll, ModeLoad, ModeSave, ModeEdit };
  enum Kind { KindNone = 0, KindAbsolute, KindIncrement, KindDecrement };
  enum SortKind { SortByChannel = 0, SortByController = 1, SortByTarget = 2 };
  // Module-file operations asked of the synth.
  enum ModuleOperation { ModuleLoad = 0, ModuleSave = 1 };

  // The settings value is the effect name followed by "ECS2".
  explicit ECS3_c(const char* effectName = "Veltrane");
  ~ECS3_c() override = default;

  int32_t getId() const override { return kPartId; }
  void declareGlobalParameters(ParaSet_c** slot) override;
  static int parameterIndex(int entry, int field) { return kFirstEntryParameter + entry * kFields + field; }

  // ---- The table (any thread; each takes the table lock) ----
  void clearAll();
  void readEntry(int i, ControllerAssignment& out) const;  // i outside 0..127: out unchanged
  void writeEntry(int i, const ControllerAssignment& in);
  void deleteEntry(int i);
  void deleteMatching(int slot, int mapEntry);
  void sortEntries(int kind);
  int usedEntries() const;  // entries before the first free one

  // ---- Settings ----
  // A table holding changes the store lacks (a failed write, learning not yet ended) is not
  // replaced by the stored one, which would undo them unseen: it is written again instead.
  bool loadFromRegistry();
  // False when the table could not be stored; it then stays unsaved, and the failure waits
  // in writes() for the synth to tell.
  bool saveToRegistry();
  RegistryWrites& writes() { return writes_; }
  // Reads a stored table (one parameter-set chunk of this part); false, with the table
  // unchanged, for a blob too short for its header, of another part, or whose size word
  // disagrees with the blob.
  bool loadChunk(const uint8_t* data, size_t size);
  std::vector<uint8_t> chunk() const;
  const std::string& registryValueName() const { return valueName_; }
  bool isLoaded() const { return loaded_.load(); }

  // ---- Controllers (audio thread) ----
  int decodeController(int controller, int value, int& kind);
  // Entry index learned, or kEntries when nothing was learned. A table lock held by another
  // thread also learns nothing (the pending target stays for the next controller).
  int learnAssignment(int channel, int number, int slot, int mapEntry);

  // ---- Mappings ----
  float controllerToNormalized(int i, int value) const;
  float applyCurve(int i, float x) const;
  int normalizedToController(int i, float position) const;
  static float controllerToNormalized(const ControllerAssignment& a, int value);
  static float applyCurve(const ControllerAssignment& a, float x);
  static int normalizedToController(const ControllerAssignment& a, float position);

  // ---- Learning state ----
  bool isLearning() const { return learning_.load(); }
  bool isClearMode() const { return clearMode_.load(); }
  void setPendingTarget(int slot, int mapEntry);
  // The pending target when one is set; it is then taken (cleared) unless a newer touch
  // replaced it meanwhile.
  bool pendingTarget(int& slot, int& mapEntry) const;
  bool takePendingTarget(int slot, int mapEntry);

  // ---- Speed of stepped controllers (96, 97) ----
  struct StepMemory {
    int32_t mapEntry = 0;
    int32_t slot = 0;
    uint32_t time = 0;
  };
  StepMemory& stepMemory() { return step_; }
  static float stepSpeed(int32_t dtMs);  // f of the step formula for a gap of dt ms

  // ---- Questions and modes ----
  void confirmClearAll();
  void parameterChanged(int copy, int index) override;
  // Parameter writes from outside (editor rows, host automation) hold the table lock too.
  void setValue(int copy, int index, int32_t v) override;
  void setNormalizedValue(int copy, int index, float x) override;
  // A table replaced whole (a module file loaded, a clipboard pasted) is stored at once.
  void update(int reason, int copy, int index) override;

  Lock_c& tableLock() const { return lock_; }
  // A table change made on the audio thread waits for the next save (learning ends with one);
  // a save that failed leaves the table unsaved too.
  bool hasUnsavedChanges() const { return unsaved_.load() != 0; }

 protected:
  // The synth's module-file operation for this table, and its controller page.
  virtual void requestModuleFile(int operation);
  virtual void requestControllerEditor();

 private:
  void takeStoredTable();
  void markEdited(int index);
  void upgradeOldTable();  // under the table lock
  int32_t field(int entry, int f) const;
  void setField(int entry, int f, int32_t v);
  void setEntryDefaults(int entry);
  void moveEntry(int from, int to);
  void swapEntries(int a, int b);
  void removeMatching(int slot, int mapEntry);
  bool tableReady() const;

  std::string valueName_;
  mutable Lock_c lock_;
  std::atomic<bool> loaded_{false};
  std::atomic<bool> learning_{false};
  std::atomic<bool> clearMode_{false};
  // Counts the changes the store lacks (0: none), so that a save clears only what its chunk held.
  std::atomic<uint32_t> unsaved_{0};
  RegistryWrites writes_;
  std::atomic<int64_t> pending_{-1};  // slot << 32 | entry; -1 = none
  int32_t nrpnNumber_ = 0;
  bool nrpnSelected_ = false;
  StepMemory step_;
};
