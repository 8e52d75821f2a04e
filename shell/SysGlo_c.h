#pragma once
#include <cstdint>
#include <string>

#include "framework/Part_c.h"
#include "framework/PathName_c.h"
#include "framework/RegistryStore.h"

// Settings that belong to the computer rather than to a sound: kept as one hexadecimal
// settings value that every instance shares. A change re-reads the value first (so it starts
// from what another instance last wrote) and writes the whole set back right after. While the
// writes fail, the set is not re-read (that would undo this session's changes unseen), and the
// synth tells the failure (writes()).
class SysGloBase_c : public Part_c {
 public:
  explicit SysGloBase_c(const char* productName);

  virtual bool load();
  virtual bool isLoaded() const { return loaded_; }
  // True when the value held bytes; the set counts as loaded either way.
  virtual bool readFromRegistry();
  // False when the set could not be stored.
  virtual bool writeToRegistry();
  void parameterWillChange(int copy, int index) override;

  const std::string& valueName() const { return valueName_; }
  RegistryWrites& writes() { return writes_; }

 protected:
  bool loaded_ = false;
  std::string valueName_;  // product name + "SysGlo"
  RegistryWrites writes_;
};

class SysGlo_c : public SysGloBase_c {
 public:
  static constexpr int32_t kPartId = 0x53595053;  // 'SYPS'
  static constexpr int kParameterCount = 30;

  // The settings' indices: every reader names them from here.
  enum Param : int {
    Version = 0, NoteDisplayType = 3, PadVelocity = 4, PanMode = 5, JumpToSaveDir = 6, DefaultPresetPath = 8, DataPath = 11, VersionString = 12,
    EcsFollowsEditIns = 15, DefaultLibraryPath = 16, CloseOnPresetSelect = 18, GuiResolution = 19,
    SwitchEnvWithGen = 20, AllowHostProgram = 21, VelCurve = 22, MwSource = 23, AtSource = 24,
    AcceptProgramChange = 25, AcceptMidiVolume = 26, SaveToMySounds = 27, BrowserFilterLow = 28,
    BrowserFilterHigh = 29,
  };

  explicit SysGlo_c(const char* productName = "Veltrane");

  int32_t getId() const override;
  void declareGlobalParameters(ParaSet_c** slot) override;
  bool load() override;
  void parameterChanged(int copy, int index) override;

  // The library folder (setting 16) and the full default-preset path ("..._SPP"); both
  // load the set first. The references stay valid until the next call. An empty setting 16
  // gets the product's own library (library::resolveLibraryFolder), which it then keeps.
  virtual const PathName_c& libraryPath();
  virtual const PathName_c& presetPathValue();
  // An absolute setting 8 is split into "<bank folder>\<name>" (setting 8) and the folder
  // above the bank (setting 16); the full path goes to its own value.
  virtual void normalizePresetPath();

  const std::string& presetPathValueName() const { return presetValueName_; }

 private:
  std::string presetValueName_;  // product name + "_SPP"
  PathName_c library_;
  PathName_c presetPath_;
};
