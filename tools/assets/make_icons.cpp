// make-icons ICON.bmp OUT_DIR NAME SIZE...: the window icon as the desktop's
// PNG icons, OUT_DIR/SIZExSIZE/apps/NAME.png for each size, every pixel
// enlarged as a block (nearest neighbour) and black transparent, as in the
// window. Run by the build, so the installed icons always match dat/icon.bmp.
// (The builds without libpng make theirs with tools/assets/icon_png.py, which
// picks the pixels the same way.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "runtime/image/bitmap.h"
#include "tools/sim/png_writer.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ICON.bmp OUT_DIR NAME SIZE...\n", argc > 0 ? argv[0] : "make-icons");
        return 2;
    }
    try {
        plat::TBitmap icon;
        icon.LoadFromFile(argv[1]);
        if (icon.Width() <= 0 || icon.Height() <= 0) throw std::runtime_error("empty icon");
        for (int i = 4; i < argc; ++i) {
            const int size = std::atoi(argv[i]);
            if (size <= 0 || size > 1024) throw std::runtime_error(std::string("bad size ") + argv[i]);
            plat::TBitmap out;
            out.SetSize(size, size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    out.ScanLine(y)[x] = icon.ScanLine(y * icon.Height() / size)[x * icon.Width() / size];
            const std::string s = std::to_string(size);
            const auto dir = std::filesystem::path(argv[2]) / (s + "x" + s) / "apps";
            std::filesystem::create_directories(dir);
            const auto path = dir / (std::string(argv[3]) + ".png");
            if (!sim::WritePng(path.string(), out, /*blackIsTransparent=*/true)) {
                std::fprintf(stderr, "make-icons: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-icons: %s\n", e.what());
        return 1;
    }
    return 0;
}
