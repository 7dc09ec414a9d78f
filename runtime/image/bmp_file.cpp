#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/storage/file_open.h"
#include "runtime/exception.h"
#include "runtime/file_errors.h"
#include "runtime/image/bitmap.h"
#include "runtime/image/bmp_decode.h"

namespace plat {
namespace {

// A 32-bit bitmap at the decoder's pixel cap, with room for headers and
// palette; a longer file is read only this far.
constexpr std::uintmax_t kMaxFileBytes = (std::uintmax_t(1) << 26) + (std::uintmax_t(1) << 16);

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    const auto cannotOpen = [&] { return ReadError(path); };
    // Only regular files: a directory cannot be read, and a pipe or a device
    // could block or never end.
    std::error_code ec;
    const std::filesystem::path file = FilePath(path);
    if (!std::filesystem::is_regular_file(file, ec)) throw cannotOpen();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) throw cannotOpen();
    const std::streamoff size = in.tellg();
    if (size < 0) throw cannotOpen();
    std::vector<std::uint8_t> bytes(std::min<std::uintmax_t>(std::uintmax_t(size), kMaxFileBytes));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (in.bad()) throw cannotOpen();
    // A file that shrank meanwhile is decoded as far as it goes.
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

}  // namespace

void TBitmap::LoadFromFile(const std::string& path) { LoadFromMemory(ReadWholeFile(path)); }

void TBitmap::LoadFromMemory(std::span<const std::uint8_t> bytes) {
    DecodedBmp image = DecodeBmp(bytes);
    width_ = image.width;
    height_ = image.height;
    pixels_ = std::move(image.pixels);
}

}  // namespace plat
