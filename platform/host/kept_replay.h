// The replays a host keeps beside the best score (replays/last.pkr and
// replays/best.pkr) and the one a player asks to watch, read from any store.
#pragma once
#include <optional>
#include <string>

#include "platform/storage/save_store.h"
#include "replay/replay_file.h"

namespace plat {

// The kept replay `name` ("last.pkr", "best.pkr") beside a score file or
// key: the "replays" folder in the same folder.
std::string ReplayPathBeside(const std::string& savePath, const std::string& name);

// The replay the store holds, or nothing with `error` set to one line saying
// why it cannot be watched (none stored, unreadable, refused by the parser).
// Reads at most replay::kMaxFileBytes and one byte more; never throws.
std::optional<replay::Replay> LoadReplay(SaveStore& store, std::string& error);

}  // namespace plat
