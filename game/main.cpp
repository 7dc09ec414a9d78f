// Program entry on every host: the host CMake chose, then the game.
#include "game/run_game.h"
#include "platform/host/app_host.h"

int main() { return game::RunGame(*plat::MakeAppHost()); }
