#pragma once
#include <cstdint>

// The hosts that need small departures from plain VST 2.4 behaviour, found from the host's
// product and vendor texts. Values 3 and 7 are not used.
enum HostKind : int32_t {
  HostCubase = 0,  // also Cubasis and Nuendo
  HostProTools = 1,
  HostLogic = 2,
  HostOrion = 4,
  HostLive = 5,
  HostFruity = 6,
  HostMakingWaves = 8,
  HostMultitrackStudio = 9,
  HostSingerSongWriter = 10,
  HostCakewalk = 11,
  HostSamplitude = 12,
  HostTracktion = 13,
  HostGarageBand = 14,
  HostReaper = 15,
  HostReceptor = 16,  // also any product of the vendor Muse Research
  HostChainer = 17,
  HostFxTeleport = 18,
  HostKore = 19,
  HostOther = 20,
};

// Compares the texts with the table's names as case-sensitive prefixes; every match sets its
// kind, so a later row wins over an earlier one. Null texts count as empty.
int32_t detectHostKind(const char* product, const char* vendor);
