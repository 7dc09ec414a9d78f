// make-assets SRC_DIR OUT_DIR: writes the game's sprites, sounds and window
// icon from their sources. dat/ is regenerated with `make-assets dat/src dat`.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "tools/assets/asset_tools.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SRC_DIR OUT_DIR\n", argc > 0 ? argv[0] : "make-assets");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[2];
        // Build everything before writing anything, so a broken source leaves dat/ as it was.
        const auto files = assets::BuildAssets(argv[1]);
        std::filesystem::create_directories(out);
        for (const auto& file : files) {
            const auto path = out / file.name;
            std::ofstream stream(path, std::ios::binary | std::ios::trunc);
            stream.write(reinterpret_cast<const char*>(file.bytes.data()),
                         static_cast<std::streamsize>(file.bytes.size()));
            stream.close();
            if (!stream) {
                std::fprintf(stderr, "make-assets: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
