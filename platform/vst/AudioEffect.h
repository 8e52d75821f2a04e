#pragma once
// Base of a VST 2.4 plug-in object: owns the effect record handed to the host, maps the
// dispatcher opcodes of the basic interface to virtual operations, and wraps the host calls.
#include <atomic>

#include "platform/vst/AEffect.h"

class AEffEditor;

class AudioEffect {
 public:
  // The record starts with 44100 Hz, block 1024, one input, two outputs and replacing
  // processing; the unique id is a placeholder the product replaces.
  AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  // Deletes the editor, if any.
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  // Host entry for every opcode; subclasses extend it and fall back to the base.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  // ---- Life ----
  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float sampleRate) { this->sampleRate = sampleRate; }
  virtual void setBlockSize(VstInt32 blockSize) { this->blockSize = blockSize; }

  // ---- Audio ----
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
  virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, VstInt32 /*sampleFrames*/) {}
  // The deprecated accumulating process: adds to the outputs.
  virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}

  // ---- Parameters ----
  virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
  virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
  // Sets the parameter and tells the host (audioMasterAutomate).
  virtual void setParameterAutomated(VstInt32 index, float value);
  virtual void getParameterLabel(VstInt32 /*index*/, char* label) { if (label) *label = 0; }
  virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { if (text) *text = 0; }
  virtual void getParameterName(VstInt32 /*index*/, char* text) { if (text) *text = 0; }

  // ---- Programs and chunks ----
  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgram(VstInt32 program) { curProgram = program; }
  virtual void setProgramName(char* /*name*/) {}
  virtual void getProgramName(char* name) { if (name) *name = 0; }
  // Returns the byte size and points *data at the plug-in's own buffer.
  virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/ = false) { return 0; }
  virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/ = false) { return 0; }

  // ---- Record set-up ----
  virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
  virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
  virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
  virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
  virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
  virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

  // ---- Editor ----
  // Takes ownership of the editor and raises the record's has-editor flag (null clears it).
  virtual void setEditor(AEffEditor* newEditor);
  virtual AEffEditor* getEditor() { return editor; }

  // ---- Host calls ----
  virtual VstInt32 getMasterVersion();
  virtual VstInt32 getCurrentUniqueId();
  virtual void masterIdle();
  // The host answers audioMasterPinConnected with 0 for a connected pin.
  virtual bool isInputConnected(VstInt32 input);
  virtual bool isOutputConnected(VstInt32 output);

  // ---- Accessors ----
  virtual AEffect* getAeffect() { return &cEffect; }
  virtual float getSampleRate() { return sampleRate; }
  virtual VstInt32 getBlockSize() { return blockSize; }
  audioMasterCallback getAudioMaster() const { return audioMaster; }

  // The record's entry points; each finds the object through AEffect::object.
  static VstIntPtr VSTCALLBACK dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                   VstIntPtr value, void* ptr, float opt);
  static void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
  static void VSTCALLBACK processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                                VstInt32 sampleFrames);
  static void VSTCALLBACK processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                                      VstInt32 sampleFrames);
  static void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value);
  static float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index);

 protected:
  // Calls the host; 0 when there is no host callback.
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);
  void setFlag(VstInt32 flag, bool state) {
    if (state) cEffect.flags |= flag;
    else cEffect.flags &= ~flag;
  }

  audioMasterCallback audioMaster;
  AEffEditor* editor = nullptr;
  float sampleRate = 44100.0f;
  VstInt32 blockSize = 1024;
  VstInt32 numPrograms;
  VstInt32 numParams;
  std::atomic<VstInt32> curProgram{0};  // a host may ask for it from any thread
  AEffect cEffect;
};
