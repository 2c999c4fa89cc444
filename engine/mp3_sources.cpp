#include "engine/mp3_sources.h"

namespace cadenza::engine {

Mp3Sources& mp3_sources() {
  static Mp3Sources* table = new Mp3Sources;  // kept for the run, as the module cells are
  return *table;
}

}  // namespace cadenza::engine
