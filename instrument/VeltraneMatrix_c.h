#pragma once
// The instrument's 24-row modulation matrix ('PMX0'): the vocabulary of sources and
// destinations (with the names older programs stored), the destinations that name
// parameters of the effects loaded in the six FX slots, the 24 effect targets those rows
// bind, the cross-modulation usage flags, and the row actions Copy, Paste, Init and Clean.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/CodedEnuData_c.h"
#include "framework/ParaDesc_c.h"
#include "framework/Parameter_c.h"
#include "voice/Matrix_c.h"

// What the matrix needs of the plug-in that owns it.
class MatrixHost {
 public:
  virtual ~MatrixHost() = default;
  // The effect type 0..13 FX slot 0..5 has chosen; -1 when the slot has no type parameter.
  virtual int matrixEffectType(int slot) = 0;
  virtual void clearEffectTargets() = 0;
  // Target n's effect (type, slot, parameter); all -1 frees it.
  virtual void setEffectTarget(int n, int type, int slot, int parameter) = 0;
  // A row's destination value is bound to target n.
  virtual void bindEffectTarget(int n, int destination, int type, int slot, int parameter) = 0;
  // The sixteen cross-modulation usage flags the voices' generators read.
  virtual uint8_t* crossModUsage() = 0;
  // "File IO" module operations (2 copy, 3 paste, 4 reset) and the editor page redraw.
  virtual void matrixFileOperation(Part_c* part, int copy, int operation) = 0;
  virtual void refreshMatrixPage() = 0;
  virtual bool confirmMatrixInit() = 0;
};

class VeltraneMatrix_c : public Matrix_c {
 public:
  static constexpr int kParameterCount = 74;
  static constexpr int kSourceRows = 39;
  static constexpr int kFixedDestinations = 176;
  static constexpr int kEffectRows = 48;
  static constexpr int kSourceWidth = 15;
  static constexpr int kDestinationWidth = 20;
  static constexpr int kEffectTargets = 24;
  static constexpr int kEffectTypes = 14;
  static constexpr int kFxSlots = 6;
  static constexpr int kUsageFlags = 16;
  static constexpr int kFileIo = 1;
  // A list that gave way stays readable this long, for a display that fetched it just before.
  static constexpr uint32_t kRetireMs = 2000;

  struct EffectNames {
    bool enabled = true;
    const char* shortName = "";
    const char* names = "";  // separated by ';'
  };
  struct EffectTarget {
    std::string name;  // empty = free
    int32_t slot = -1;
    int32_t type = -1;
    int32_t parameter = -1;
  };

  VeltraneMatrix_c();
  ~VeltraneMatrix_c() override;

  void setHost(MatrixHost* host) { host_ = host; }
  void declareParameters(ParaSet_c** slot, int copies) override;
  void parameterChanged(int copy, int index) override;

  void buildSourceList();
  void buildDestinationList(CodedEnuData_c& list);
  void defineEffectNames();
  void addEffectDestinations(const char* shortName, int slot, const char* names);
  void rebuildDestinations();
  // As rebuildDestinations, but the list stays when the slots' effect types are those it was
  // built for (a program load with the same effects): only the rows are bound again.
  void refreshDestinations();
  void applyRows();
  void bindEffectDestination(int row);
  int findEffectParameter(const char* text, int type) const;
  int findEffectTarget(const char* text);
  void updateXModUsage();

  // The destination list the "Mod Dest" descriptors point at.
  CodedEnuData_c& currentDestinations() { return *current_; }
  int destinationRows() const { return current_->getCount(); }
  const EffectTarget& effectTarget(int n) const { return targets_[n < 0 ? 0 : (n >= kEffectTargets ? kEffectTargets - 1 : n)]; }
  const EffectNames& effectNames(int type) const { return effects_[type < 0 ? 0 : (type >= kEffectTypes ? kEffectTypes - 1 : type)]; }
  const uint8_t* usageFlags() const { return usage_; }
  // Lists that gave way and are still kept for readers.
  int retiredLists() const { return static_cast<int>(retired_.size()); }

  static std::string sourceCode(int value);  // -1..37, padded to 15
  static std::string destinationCode(int value);  // -1..174 of the fixed part, padded to 20

 private:
  struct Retired {
    std::unique_ptr<CodedEnuData_c> list;
    uint32_t since = 0;
  };
  // A destination parameter as pointDestinations last left it: when the parameter, its
  // descriptor and the list are all still the same, looking its text up again would give the
  // same entry (a program load refreshes the rows twice, and a rolled-back one finds them
  // as they were).
  struct Pointed {
    const Parameter_c* parameter = nullptr;
    ParaDesc_c desc;
    int32_t baseMin = 0;
    uint64_t list = 0;  // listGeneration_ and the list's rows at the time
    int32_t rows = 0;
    int32_t value = 0;
    uint32_t forms[3] = {};  // normalized, scaled and gain, bit for bit
    char text[kDestinationWidth + 1] = {};
  };
  CodedEnuData_c* building() { return building_ != nullptr ? building_ : current_; }
  void pointDestinations(const CodedEnuData_c& list);
  bool isPointed(const Pointed& at, const Parameter_c& p, int rows) const;
  void notePointed(Pointed& at, const Parameter_c& p, int rows) const;
  void releaseRetired(bool all);

  MatrixHost* host_ = nullptr;
  EffectNames effects_[kEffectTypes];
  EffectTarget targets_[kEffectTargets];
  uint8_t usage_[kUsageFlags] = {};
  CodedEnuData_c* current_ = nullptr;
  CodedEnuData_c* building_ = nullptr;  // the list a rebuild fills
  std::unique_ptr<CodedEnuData_c> owned_;  // the current list once it is a rebuilt one
  int builtFor_[kFxSlots] = {};  // the effect types of the slots owned_ was built for
  std::vector<Retired> retired_;
  uint64_t listGeneration_ = 0;  // counts the lists made, so a list at a freed one's address differs
  std::vector<Pointed> pointed_;  // copy * kRows + row
};
