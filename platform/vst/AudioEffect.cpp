/*
 * Connects the C-style effect record held by the host with a C++ object. Host calls enter through
 * the static functions stored in the record, which recover the object from AEffect::object and
 * forward to its virtual methods; dispatcher then sorts the opcodes. Calls in the other direction
 * go through callHost, which passes the same record so the host knows who is calling. The record
 * is a member of the object, so neither may be used after effClose.
 */
#include "platform/vst/AudioEffect.h"

#include <cstring>

#include "platform/vst/AEffEditor.h"

namespace {
// A null result covers both a missing record and one without an object; the entry points then do
// nothing or answer 0.
AudioEffect* objectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }
}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
  // Clearing must come first: fields not assigned below, such as initialDelay, get no other
  // initial value.
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = &AudioEffect::dispatchEffectClass;
  cEffect.process = &AudioEffect::processClass;
  cEffect.setParameter = &AudioEffect::setParameterClass;
  cEffect.getParameter = &AudioEffect::getParameterClass;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.flags = effFlagsCanReplacing;
  cEffect.ioRatio = 1.0f;
  // Stored as AudioEffect*, the exact type objectOf casts back to; a subclass pointer could hold a
  // different address under multiple inheritance.
  cEffect.object = this;
  cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = &AudioEffect::processClassReplacing;
  cEffect.processDoubleReplacing = &AudioEffect::processClassDoubleReplacing;
}

AudioEffect::~AudioEffect() { delete editor; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      // The host is done with the object: the record dies with it.
      close();
      // close() runs before this because a base destructor no longer reaches subclass overrides.
      // The object must come from new, and neither this function nor an override that falls back
      // to it may touch a member afterwards.
      delete this;
      return 1;
    case effSetProgram:
      // The range is tested at full width, before narrowing, so a large value cannot wrap into a
      // valid program. With 128 programs, 0 to 127 pass and 128 is ignored.
      if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value) resume();
      else suspend();
      return 0;
    case effEditGetRect:
      return editor && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
      return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effGetChunk:
      return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
      return 0;
  }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // Set before the host is told, so that a host reading the parameter back during the callback can
  // get the new value.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion() {
  // A host that answers 0 predates the version query: it speaks version 1.
  VstInt32 version = 1;
  if (audioMaster) {
    version = static_cast<VstInt32>(callHost(audioMasterVersion));
    if (!version) version = 1;
  }
  return version;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

bool AudioEffect::isInputConnected(VstInt32 input) {
  // Value 0 asks about an input, 1 about an output. Without a host callback callHost gives 0, so
  // the pin counts as connected.
  return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
  return callHost(audioMasterPinConnected, output, 1) == 0;
}

VstIntPtr VSTCALLBACK AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt) {
  AudioEffect* self = objectOf(e);
  // self must not be used after this call, since effClose deletes it.
  return self ? self->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void VSTCALLBACK AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (AudioEffect* self = objectOf(e)) self->process(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                                    VstInt32 sampleFrames) {
  if (AudioEffect* self = objectOf(e)) self->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                                          VstInt32 sampleFrames) {
  if (AudioEffect* self = objectOf(e)) self->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
  // Goes to setParameter, not setParameterAutomated, so this path does not report the host's own
  // change back to it.
  if (AudioEffect* self = objectOf(e)) self->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
  AudioEffect* self = objectOf(e);
  return self ? self->getParameter(index) : 0.0f;
}
