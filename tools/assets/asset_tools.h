// The game's sprites and sounds, made from their editable sources: text pixel
// grids with a palette, and parameter sets for a small synthesiser. The output
// must be the same bytes on every build, because the files in dat/ are
// committed and checked against their sources; so nothing here uses the C
// library's transcendental functions, whose last bits differ between versions.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

// A fault in a source file, with the line it was found on when there is one.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Row 0 is the top row. Pure black is the game's transparent colour.
struct Sprite {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Largest sprite side a source may describe; the game's sprites are far smaller.
inline constexpr int kMaxSpriteSide = 256;

// Source form:
//   # comments and blank lines anywhere outside the grid
//   palette
//   K 16 16 24        one character, then red, green, blue (0-255)
//   pixels
//   ..KKKK..          one line per row, all of the same length
// '.' is transparent black; a palette entry may not be black itself, so a
// transparent pixel can only be written on purpose.
Sprite ParseSprite(std::string_view text);

// A Windows bitmap file: 24 bits per pixel, bottom-up rows padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp(const Sprite& sprite);

// The sprite unscaled in the middle of a transparent width x height picture;
// at icon sizes pixel art stays crisp only at whole multiples.
Sprite CentreOnCanvas(const Sprite& sprite, int width, int height);

enum class Waveform { Square, Saw, Triangle, Sine };
enum class Sweep { Linear, Exponential };

// One voice: an oscillator with a pitch sweep, mixed with noise, shaped by an
// envelope, normalised to a peak level.
struct SoundParams {
    int rate = 44100;      // samples per second: 22050 or 44100
    double length = 0.25;  // seconds
    Waveform wave = Waveform::Square;
    double duty = 0.5;     // square: share of the cycle spent high, at the start
    double dutyEnd = 0.5;  // ... and at the end
    double freq = 440;     // Hz at the start
    double freqEnd = 440;  // Hz at the end
    Sweep sweep = Sweep::Exponential;
    double jumpAt = 0;  // seconds; from then on the pitch is multiplied by jump (0: never)
    double jump = 1;
    double noise = 0;        // share of noise in the mix, 0-1
    double noisePitch = 0;   // noise holds each value for 1/(pitch x noisePitch) s; 0: white
    double attack = 0.001;   // seconds of fade-in
    double decay = 0.2;      // seconds: time constant of the fall towards sustain
    double sustain = 0;      // level the decay falls towards, 0-1
    double release = 0.02;   // seconds of fade-out to silence at the end
    double lowpass = 0;      // Hz, corner of a gentle one-pole filter (0: off)
    double peak = 0.708;     // highest |sample| as a share of full scale
    std::uint32_t seed = 1;  // of the noise generator
};

// Source form: `key = value` lines, '#' starts a comment. Keys: rate, length,
// wave (square/saw/triangle/sine), duty, duty_end, freq, freq_end, sweep
// (linear/exp), jump_at, jump, noise, noise_pitch, attack, decay, sustain,
// release, lowpass, peak, seed. Unknown keys and values out of range are errors.
SoundParams ParseSound(std::string_view text);

// Mono samples that start from zero, rise within the attack, carry no DC,
// peak at params.peak and end on exact zero.
std::vector<std::int16_t> Synthesize(const SoundParams& params);

// A RIFF WAVE file: PCM, mono, 16 bits, a 16-byte fmt chunk.
std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int rate);

struct OutputFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Everything dat/ holds, made from the sources in srcDir: the five sprites,
// the two sounds and icon.bmp (the player on a 32 x 32 transparent square).
std::vector<OutputFile> BuildAssets(const std::filesystem::path& srcDir);

}  // namespace assets
