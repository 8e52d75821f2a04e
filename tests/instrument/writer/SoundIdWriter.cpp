// A process of its own that adds sound ids to the database, saving after each, for the test of
// several processes writing one database at once.
//   soundid_writer <plug-in folder> <user folder> <id prefix> <count>
// Exits 0 when every save succeeded.
#include <cstdlib>
#include <string>

#include "instrument/SoundIdDb_c.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int count = std::atoi(argv[4]);
  SoundIdDb_c db;
  db.setFolders(PathName_c(argv[1]), PathName_c(argv[2]));
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    db.insertIfAbsent(std::string(argv[3]) + std::to_string(i), argv[3], "0", 0);
    ok = db.save() && ok;
  }
  return ok ? 0 : 1;
}
