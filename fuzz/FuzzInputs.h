#pragma once
// How some harnesses read their input, shared with the tool that writes their seed corpus
// (tools/programs/fuzzseeds.cpp), so that the seeds say what the harnesses hear.
#include <cstddef>
#include <cstdint>

#include "framework/Part_c.h"

namespace fuzzinput {

// FuzzSisterRecord: byte 0 below 2 x kSisterIdCount picks the part id kSisterIds[b % count];
// bit 0 starts a new program first, bit 1 has a global record built from bytes 5..9 come
// first. Bytes 1..4 are the order word, the rest the record's body after its header.
inline constexpr int32_t kSisterIds[] = {partId("SYG2"), partId("ML01"), partId("TM01"), partId("GOD2"),
                                         partId("GO02"), partId("GCN1"), partId("SEQ1"), partId("VCH1"),
                                         partId("VP02"), partId("VSD1"), partId("VF01"), partId("VFS0"),
                                         partId("VXM0"), partId("VCM0"), partId("ME03"), partId("ME07"),
                                         partId("VD02")};
inline constexpr size_t kSisterIdCount = sizeof kSisterIds / sizeof kSisterIds[0];
inline constexpr uint8_t kSisterNewProgram = 1;
inline constexpr uint8_t kSisterAfterGlobal = 2;
inline constexpr size_t kSisterBodyAt = 5;

// FuzzProgramChunk: bit 0 of byte 0 packs the rest before it is handed in (so plain records
// reach the parser); without it the rest goes in as it is (a chunk as a host stores it).
inline constexpr uint8_t kProgramPackFirst = 1;

// FuzzSetChunk: bit 0 of byte 0 sets the synth's packing, bit 1 hands the rest in as a
// program (else as a bank).
inline constexpr uint8_t kSetChunkPacked = 1;
inline constexpr uint8_t kSetChunkProgram = 2;

// FuzzAudioImport: byte 0 modulo 3 picks the reader.
inline constexpr uint8_t kAudioWav = 0, kAudioAiff = 1, kAudioRaw = 2;

}  // namespace fuzzinput
