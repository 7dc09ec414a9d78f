// A read-only walk over the chunks of a RIFF file, enough to load a WAVE file:
// find the RIFF chunk of a form type, find a chunk inside it, read its bytes,
// step past it. Every size in the file is untrusted: searches stay within the
// parent chunk and the file, and each step moves forward, so a hostile size
// ends a search instead of looping or reading past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace sound {

// A chunk identifier or form type: the first character in the lowest byte.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

struct RiffChunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;      // as declared, which may run past the file
    std::uint32_t formType = 0;  // RIFF chunks only
    std::uint64_t dataOffset = 0;  // first byte after the 8-byte header
};

class RiffReader {
public:
    // Opens a regular file for reading; false when there is none to read.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // From the current position, skips top-level chunks up to the RIFF chunk
    // of the given form type, and stops just after its form type.
    bool FindRiff(std::uint32_t formType, RiffChunk& out);
    // From the current position, skips the parent's sub-chunks up to the first
    // with the given id, and stops at the start of its data.
    bool FindChunk(std::uint32_t id, const RiffChunk& parent, RiffChunk& out);
    // Steps to the end of the chunk, past its pad byte when its size is odd.
    void Ascend(const RiffChunk& chunk);

    // Reads up to n bytes from the current position; fewer at the end of the file.
    std::size_t Read(void* dst, std::size_t n);
    // Bytes left between the current position and the end of the file.
    std::uint64_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    // Reads the 8-byte header at the current position and moves past it.
    bool ReadHeader(RiffChunk& out);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
};

}  // namespace sound
