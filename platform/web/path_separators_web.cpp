// The page's files (emscripten's POSIX layer, the replay driver under node)
// take POSIX paths.
#include "platform/storage/save_location.h"

namespace plat {

const char* const kPathSeparators = "/";

}  // namespace plat
