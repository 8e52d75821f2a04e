// The instruction set the kernels run follows VELTRANE_ISA. CI runs the bank's equality tests
// once per set with it; this test, run with them, says which set ran and fails when it is not
// the one asked (an unknown value, or a set this processor lacks), so a run on another path
// cannot pass for the one asked.
#include <gtest/gtest.h>

#include <cstdio>

#include "GenVeltraneRig.h"
#include "framework/InstructionSets.h"
#include "oscillator/FrameBuilder.h"

namespace instruction_set_test {

TEST(InstructionSets, TheKernelsRunTheSetAsked) {
  if (const char* value = isa::unknownRequest()) {
    FAIL() << "VELTRANE_ISA=" << value << " names no instruction set";
  }
  const isa::Set set = isa::widest();
  std::printf("the kernels run %s (VELTRANE_ISA=%s)\n", isa::name(set),
              isa::requested() < 0 ? "" : isa::name(static_cast<isa::Set>(isa::requested())));
  if (isa::requested() >= 0) {
    EXPECT_EQ(isa::name(set), isa::name(static_cast<isa::Set>(isa::requested())))
        << "VELTRANE_ISA asks for a set this processor lacks";
  }
  bankrig::Rig rig;
  EXPECT_EQ(rig.bank.wideRender(), set >= isa::kAvx2);
  EXPECT_EQ(rig.bank.wide512Render(), set == isa::kAvx512);
  EXPECT_EQ(FrameBuilder::widestLanes(), set == isa::kAvx512 ? 16 : set == isa::kAvx2 ? 8 : 4);
}

}  // namespace instruction_set_test
