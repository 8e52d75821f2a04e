#pragma once
// The exported plug-in entry. The library defines VSTPluginMain; the build exports the same
// function a second time under the name "main" that older hosts look up (cmake/VstPlugin.cmake).
#include "platform/vst/AEffect.h"

#if defined(_WIN32)
#define VST_EXPORT  // the export table comes from platform/vst/vst-exports.def
#else
#define VST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VST_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster);
