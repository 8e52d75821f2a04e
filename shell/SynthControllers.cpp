// The synth's side of the controller assignments: special NRPNs, learning, applying
// controllers to their targets, the feedback's view of the table, and module files.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "framework/CommandCodes.h"
#include "platform/os/Clock.h"
#include "shell/ModuleManager_c.h"
#include "shell/Synth.h"
#include "voice/ECS3_c.h"

namespace {

// The table as the synth owns it: its module-file and editor requests go to the synth.
class SynthEcs : public ECS3_c {
 public:
  explicit SynthEcs(Synth& synth) : ECS3_c(Synth::kEffectName), synth_(synth) {}

 protected:
  // Passes the table itself as the part, always as slot 0. The request ends in the module manager
  // and is dropped while none exists.
  void requestModuleFile(int operation) override { synth_.moduleFileOperation(this, 0, operation, "ECS"); }
  void requestControllerEditor() override { synth_.openControllerEditor(); }

 private:
  Synth& synth_;
};

constexpr int kNrpnPresetDown = 1024;
constexpr int kNrpnPresetUp = 1025;
constexpr int kNrpnBankDown = 1026;
constexpr int kNrpnBankUp = 1027;

}  // namespace

void Synth::createControllerParts() {
  // Both are needed: a refusal throws, and the construction fails.
  controllerTable_ = std::make_unique<SynthEcs>(*this);
  // A borrowed alias of the table that controllerTable_ owns, so it is valid only as long as that
  // pointer is.
  ecsPart_ = controllerTable_.get();
  moduleManager_ = std::make_unique<ModuleManager_c>(this);
}

// Clears the alias before its owner goes and then undoes the creation in reverse. The methods
// below test controllerTable_ for null, so a late call finds no table and does nothing.
void Synth::destroyControllerParts() {
  ecsPart_ = nullptr;
  moduleManager_.reset();
  controllerTable_.reset();
}

void Synth::moduleFileOperation(Part_c* part, int slot, int operation, const char* moduleName) {
  if (moduleManager_ != nullptr) moduleManager_->perform(part, slot, operation, moduleName, nullptr);
}

void Synth::reloadControllerAssignments() {
  if (controllerTable_ != nullptr) controllerTable_->loadFromRegistry();
}

// First half of learning: the parameter touched is only remembered here, and the next usable
// controller in handleSpecialController completes the pair. In clear mode the touch removes the
// target's assignments at once.
void Synth::controllerTargetTouched(int copy, int entry) {
  ECS3_c* table = controllerTable_.get();
  if (table == nullptr || !table->isLearning() || entry == learnExcludedEntry || copy < 0) return;
  if (table->isClearMode())
    table->deleteMatching(copy, entry);
  else
    table->setPendingTarget(copy, entry);
}

// True means the NRPN decoder completed a message and nothing else should be done with it, even if
// its number is unknown or its data is below 64. An ordinary controller returns false, even when
// it was learned or moved a parameter.
bool Synth::handleSpecialController(int, int channel, int controller, int value) {
  int number = controller, data = value;
  if (nrpnDecoder_.decode(channel, number, data)) {
    // The data acts as a button: 127 steps once, and the 0 of its release does nothing.
    if (data >= 64) {
      const int slot = editInstrument_;
      const int program = synGloIns_.getValue(slot, SynGloIns_c::Program);
      const int bank = synGloIns_.getValue(slot, SynGloIns_c::Bank);
      switch (number) {
        case kNrpnPresetDown: postIdleCommand(cmd::kMidiProgram, slot, program - 1); break;
        case kNrpnPresetUp: postIdleCommand(cmd::kMidiProgram, slot, program + 1); break;
        case kNrpnBankDown: postIdleCommand(cmd::kMidiBank, slot, bank - 1); break;
        case kNrpnBankUp: postIdleCommand(cmd::kMidiBank, slot, bank + 1); break;
        default: break;
      }
    }
    return true;
  }
  ECS3_c* table = controllerTable_.get();
  if (table == nullptr) return false;
  int learnSlot = -1, learnEntry = -1;
  // The target is only looked at here and taken once learnAssignment returns an index below
  // kEntries. A controller that decodes to no kind, or an assignment not accepted, leaves it
  // pending for the next message.
  if (table->isLearning() && table->pendingTarget(learnSlot, learnEntry)) {
    int kind = ECS3_c::KindNone;
    const int decoded = table->decodeController(controller, value, kind);
    if (kind != ECS3_c::KindNone && learnEntry < kMapEntries && learnSlot < instrumentSlots_ &&
        table->learnAssignment(channel, decoded, learnSlot, learnEntry) < ECS3_c::kEntries)
      table->takePendingTarget(learnSlot, learnEntry);
  }
  // Runs after learning, so the message that made an assignment can already move its target.
  applyController(channel, controller, value);
  return false;
}

void Synth::applyController(int channel, int controller, int value) {
  ECS3_c* table = controllerTable_.get();
  if (table == nullptr) return;
  int kind = ECS3_c::KindNone;
  const int number = table->decodeController(controller, value, kind);
  if (kind == ECS3_c::KindNone) return;

  // The matching entries are copied out under the table lock, then applied without it: the
  // parameter change takes the slot's own lock, and the table must not be held meanwhile.
  ::ControllerAssignment matches[ECS3_c::kEntries];
  int count = 0;
  {
    // Tries the lock instead of waiting: while another holder has the table, this controller
    // message is dropped.
    ScopedLock_c hold(table->tableLock(), ScopedLock_c::Mode::Try);
    if (!hold.held()) return;
    for (int i = 0; i < ECS3_c::kEntries; ++i) {
      ::ControllerAssignment a;
      table->readEntry(i, a);
      if (a.mode == 1 && a.controller == number && a.channel == channel) matches[count++] = a;
    }
  }
  const uint32_t now = plat::timeMs();
  for (int k = 0; k < count; ++k) {
    const ::ControllerAssignment& a = matches[k];
    // The magnitude is the map index. The sign stays in the assignment, which is handed whole to
    // the curve functions.
    const int m = std::abs(a.mapEntry);
    const int s = a.slot;
    // A stored table may name entries and slots this synth does not have: such an entry is
    // skipped, never used as an index.
    if (m >= kMapEntries || s < 0 || s >= instrumentSlots_) continue;
    Part_c* part = nullptr;
    int parameter = -1, copy = -1;
    mapEntryTarget(m, part, parameter, copy);
    if (part == nullptr) return;
    float y;
    if (kind == ECS3_c::KindAbsolute) {
      y = ECS3_c::controllerToNormalized(a, value);
    } else {
      const Parameter_c* p = parameter >= 0 ? part->getParameter(s, parameter) : nullptr;
      if (p == nullptr || p->desc == nullptr) return;
      ECS3_c::StepMemory& memory = table->stepMemory();
      float f = 0.0f;
      // Speed counts only for repeated steps on the same target. The first step on another one has
      // f = 0 and so moves by the smallest step.
      if (memory.mapEntry == m && memory.slot == s) f = ECS3_c::stepSpeed(plat::msDiff(now, memory.time));
      memory = ECS3_c::StepMemory{m, s, now};
      int range = p->desc->max - p->desc->min;
      range = range < 1 ? 1 : (range > 512 ? 512 : range);
      // One unit of the parameter, a hair over. For a range of 127 it is about 0.00787: f = 0
      // moves by that, f = 0.5 by about 0.0289 and f = 1 by 0.05. For a range of 4 the unit is
      // 0.25, so the fast step of 0.05 is raised to it.
      const double smallest = 1.00001 / range;
      double step = (1.0 - f) * smallest + static_cast<double>(f) * 0.05;
      step = step < smallest ? smallest : (step > 1.0 ? 1.0 : step);
      const int direction = kind == ECS3_c::KindIncrement ? 1 : -1;
      // The part's own step for this direction is a lower bound too. It is applied after the limit
      // of 1.0, so the position has to be clamped afterwards.
      const double own = std::fabs(static_cast<double>(part->getStep(parameter, direction))) + 0.001;
      if (step < own) step = own;
      double position = part->getNormalizedValue(s, parameter) + direction * step;
      position = position < 0.0 ? 0.0 : (position > 1.0 ? 1.0 : position);
      y = ECS3_c::applyCurve(a, static_cast<float>(position));
    }
    setTargetParameter(m, part, s, parameter, y);
  }
}

// False also means that the table was locked at that moment, not only that the index is out of
// range. The result is the synth's own type, while the entry read is the global one of the same
// name.
bool Synth::controllerAssignment(int i, ControllerAssignment& out) {
  ECS3_c* table = controllerTable_.get();
  if (table == nullptr || i < 0 || i >= ECS3_c::kEntries) return false;
  ScopedLock_c hold(table->tableLock(), ScopedLock_c::Mode::Try);
  if (!hold.held()) return false;
  ::ControllerAssignment a;
  table->readEntry(i, a);
  out.target = a.mapEntry;
  out.slot = a.slot;
  out.channel = a.channel;
  out.controller = a.controller;
  out.inUse = a.mode == 1;
  // An entry of a stored table that names no entry or slot of this synth sends nothing.
  if (std::abs(a.mapEntry) >= kMapEntries || a.slot < 0 || a.slot >= instrumentSlots_) out.slot = -1;
  return true;
}

int Synth::normalizedToController(int i, float value) {
  ECS3_c* table = controllerTable_.get();
  if (table != nullptr) {
    ScopedLock_c hold(table->tableLock(), ScopedLock_c::Mode::Try);
    if (hold.held()) return table->normalizedToController(i, value);
  }
  // Without the table or its lock the value is scaled linearly, with no regard to the entry: 0.5
  // gives 63.5, rounded to 64, and 1.2 is limited to 127.
  const long v = std::lround(static_cast<double>(value) * 127.0);
  return v < 0 ? 0 : (v > 127 ? 127 : static_cast<int>(v));
}
