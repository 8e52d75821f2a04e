#pragma once
// A command as the editor sends it: into the plug-in's idle ring, then the idle runs it.
#include <cstdint>

#include <gtest/gtest.h>

#include "shell/CmdBuffer_c.h"
#include "shell/Synth.h"

inline void runIdleCommand(Synth& synth, int code, int a = 0, int b = 0) {
  RingCommand c;
  c.code = static_cast<uint8_t>(code);
  c.a = a;
  c.b = b;
  ASSERT_TRUE(synth.pushIdleCommand(c, CmdBuffer_c::PushPlain));
  synth.runIdle();
}
