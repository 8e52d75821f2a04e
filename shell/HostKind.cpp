/*
 * Maps the host's product and vendor texts to a host kind by running through one table of name
 * prefixes and keeping the last match.
 */
#include "shell/HostKind.h"

#include <cstring>

namespace {

struct HostRow {
  bool vendor;  // compared with the vendor text instead of the product text
  const char* name;
  int32_t kind;
};

// In this order: later matches win.
constexpr HostRow kHosts[] = {
    {false, "Cubase", HostCubase},
    {false, "Cubasis", HostCubase},
    {false, "Nuendo", HostCubase},
    {false, "ProTools", HostProTools},
    {false, "Live", HostLive},
    {false, "Fruity", HostFruity},
    {false, "Orion", HostOrion},
    {false, "Logic", HostLogic},
    {false, "Making Waves", HostMakingWaves},
    {false, "MultitrackStudio", HostMultitrackStudio},
    {false, "SingerSongWriter", HostSingerSongWriter},
    {false, "Cakewalk", HostCakewalk},
    {false, "Samplitude", HostSamplitude},
    {false, "Tracktion", HostTracktion},
    {false, "GarageBand", HostGarageBand},
    {false, "Receptor", HostReceptor},
    {true, "Muse Research", HostReceptor},
    {false, "REAPER", HostReaper},
    {false, "Chainer", HostChainer},
    {false, "FX Teleport Server", HostFxTeleport},
    {false, "Kore", HostKore},
};

bool startsWith(const char* text, const char* prefix) {
  // Only the prefix's length is compared, so longer texts that begin with a name match too, while
  // an empty text matches no row.
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int32_t detectHostKind(const char* product, const char* vendor) {
  if (product == nullptr) product = "";
  if (vendor == nullptr) vendor = "";
  int32_t kind = HostOther;
  // No early exit, because row order decides: vendor "Muse Research" turns product "Cubase" into
  // HostReceptor, but product "REAPER" stays HostReaper, its row being later.
  for (const HostRow& row : kHosts)
    if (startsWith(row.vendor ? vendor : product, row.name)) kind = row.kind;
  return kind;
}
