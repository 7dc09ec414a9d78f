/*
 * Turns small text descriptions of sprites and sounds into the bytes of BMP and WAV files, held in
 * memory and handed back with their file names. BuildAssets drives it: ParseFile reads a source
 * and runs a parser over it, then the sprite goes to EncodeBmp, or the sound settings go through
 * Synthesize to EncodeWav. The parsers report bad input as a SourceError that starts with the line
 * number, and ParseFile puts the path in front. The parsers also set the limits the later steps
 * lean on, such as non-zero seeds and positive frequencies. Sound is computed with hand-written
 * maths and a seeded generator, so that a source gives the same samples on each build.
 */
#include "tools/assets/asset_tools.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>

namespace assets {
namespace {

// Sources are a few kilobytes; anything far larger is not one of ours.
constexpr std::size_t kMaxSourceBytes = 1 << 20;

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Dropping '\r' here is what makes "\r\n" sources read like '\n' ones.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimRight(s);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Cuts at the first '#', wherever it stands, which is one reason '#' cannot be a palette
// character.
std::string_view WithoutComment(std::string_view s) {
    const auto hash = s.find('#');
    return hash == std::string_view::npos ? s : s.substr(0, hash);
}

// Calls fn(lineNumber, line) for every line, '\n' or "\r\n" terminated.
template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
    // Numbers start at 1. A final newline does not produce an extra empty line: "a\nb\n" calls fn
    // twice.
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        fn(++number, TrimRight(line));
        // The last line may lack a newline. Leave before remove_prefix, because npos + 1 wraps to
        // 0 and the loop would never advance.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The words are views into the caller's text, so that text must outlive them. Runs of blanks count
// as one separator, and no empty word is returned.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    while (true) {
        s = Trim(s);
        if (s.empty()) return words;
        const auto end = s.find_first_of(" \t");
        words.push_back(s.substr(0, end));
        if (end == std::string_view::npos) return words;
        s.remove_prefix(end);
    }
}

// Accepts s only if the whole of it is a number that fits T: "12x", "", " 5" and "+5" all give
// nullopt, as does a value out of range.
template <class T>
std::optional<T> ParseNumber(std::string_view s) {
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan". A NaN would slip through the range checks in
    // ParseSound, since every comparison with it is false.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// Low byte first, as BMP and WAV both want: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// The array length of 5 is four letters and the terminating zero, so a tag of another length does
// not compile.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// --- Maths with the same bits everywhere: only +, -, *, / and comparisons,
// which IEEE 754 rounds exactly on every x86-64 build.

double Exp(double x) {
    // Halves x until the series converges fast, then squares the result once per halving, as e^x =
    // (e^(x/2))^2. For x = -3 that is -1.5, -0.75, -0.375: three halvings, three squarings. The
    // limit of 64 ends the loop for an infinite x.
    int halvings = 0;
    while (std::fabs(x) > 0.5 && halvings < 64) {
        x /= 2;
        ++halvings;
    }
    double sum = 1, term = 1;
    for (int k = 1; k <= 14; ++k) {
        term *= x / k;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) sum *= sum;
    return sum;
}

// Brings x to between 0.75 and 1.5 by factors of two and adds them back as multiples of ln 2. For
// x = 10 that is 5, 2.5, 1.25, so the result is ln 1.25 + 3 ln 2 = 2.3026. A zero would never
// leave the second loop, hence the precondition.
double Ln(double x) {  // x > 0
    constexpr double kLn2 = 0.69314718055994530942;
    int twos = 0;
    while (x > 1.5) {
        x /= 2;
        ++twos;
    }
    while (x < 0.75) {
        x *= 2;
        --twos;
    }
    // ln x = 2 atanh((x - 1) / (x + 1)); |z| < 0.2 converges quickly.
    const double z = (x - 1) / (x + 1);
    const double z2 = z * z;
    double sum = 0, power = z;
    // Odd powers only: z + z^3/3 + z^5/5 and so on, up to z^29/29.
    for (int k = 1; k <= 29; k += 2) {
        sum += power / k;
        power *= z2;
    }
    return 2 * sum + twos * kLn2;
}

// sin(2 pi turns) for turns in [0, 1).
double SinTurns(double turns) {
    // Folds the angle into the first quarter turn, where eight series terms are enough. For 0.7
    // turns: 0.2 with the sign flipped, so -sin(0.4 pi) = -0.951.
    double sign = 1;
    if (turns >= 0.5) {
        turns -= 0.5;
        sign = -1;
    }
    // The second quarter mirrors the first: 0.4 turns has the same sine as 0.1.
    if (turns > 0.25) turns = 0.5 - turns;
    const double x = 2 * std::numbers::pi * turns;
    const double x2 = x * x;
    double sum = 0, term = x;
    for (int k = 1; k <= 15; k += 2) {
        sum += term;
        // Makes the next Taylor term from this one: with k = 1, x becomes -x^3 / 6.
        term *= -x2 / ((k + 1) * (k + 2));
    }
    return sign * sum;
}

// Residual that rounds off a unit step at phase 0 over one sample either
// side: subtracting it from a hard edge keeps a swept square or saw from
// folding its upper partials back down as audible aliasing.
double PolyBlep(double phase, double step) {
    // Just after the edge the residual climbs from -1 to 0, and just before it from 0 to 1. The
    // two windows stay apart only while step is at most 0.5, which Synthesize ensures.
    if (phase < step) {
        const double t = phase / step;
        return t + t - t * t - 1;
    }
    if (phase > 1 - step) {
        const double t = (phase - 1) / step;
        return t * t + t + t + 1;
    }
    return 0;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so fades begin and end without a corner:
// 0.25 gives 0.156.
double SmoothStep(double v) { return v * v * (3 - 2 * v); }

// xorshift32: tiny, and the same sequence on every machine.
class Noise {
public:
    // The seed must not be 0: shifts and xors of zero stay zero, and the noise would be silence.
    // ParseSound refuses such a seed.
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next() {  // in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Reads the 32 bits as a signed number and divides by 2^31, which is why -1 can occur and
        // 1 cannot.
        return static_cast<double>(static_cast<std::int32_t>(state_)) / 2147483648.0;
    }

private:
    std::uint32_t state_;
};

// Opened as binary so that the bytes arrive unchanged; the line reader deals with '\r' itself.
std::string ReadSource(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(path.string() + ": cannot open");
    // One byte more than the limit, so that a file of exactly 1 MiB passes and a longer one shows
    // by filling the extra byte.
    std::string text(kMaxSourceBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the eof and fail bits, which is the normal case here, so
    // only bad() means an error.
    if (in.bad()) throw SourceError(path.string() + ": cannot read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxSourceBytes) throw SourceError(path.string() + ": larger than a source can be");
    return text;
}

// The text lives only for the duration of this call, so parse must return something that owns its
// data rather than views into the text.
template <class Parse>
auto ParseFile(const std::filesystem::path& path, Parse parse) {
    // Kept outside the try block because errors from ReadSource already carry the path.
    const std::string text = ReadSource(path);
    try {
        return parse(text);
    } catch (const SourceError& e) {
        throw SourceError(path.string() + ": " + e.what());
    }
}

}  // namespace

// Reads an optional "palette" section and then a "pixels" section into rows stored top to bottom,
// left to right. On success the width is at least 1 and pixels holds width * height entries.
Sprite ParseSprite(std::string_view text) {
    // The order of the enumerators matters: the check for misplaced headings compares them.
    enum class Section { None, Palette, Pixels } section = Section::None;
    std::map<char, Rgb> palette;
    Sprite sprite;

    ForEachLine(text, [&](int number, std::string_view line) {
        const std::string_view word = Trim(line);
        // Blank lines and lines starting with '#' are skipped inside the pixel rows too, so they
        // do not count towards the height.
        if (word.empty() || word.front() == '#') return;
        if (word == "palette" || word == "pixels") {
            const auto next = word == "palette" ? Section::Palette : Section::Pixels;
            // Sections can only move forward, which refuses a repeated heading and a palette after
            // the pixels. Going straight to "pixels" is allowed, but then '.' is the only pixel
            // that can be used.
            if (section >= next) throw SourceError(LineError(number, "'" + std::string(word) + "' out of place"));
            section = next;
            return;
        }
        switch (section) {
            case Section::None: throw SourceError(LineError(number, "expected 'palette'"));
            case Section::Palette: {
                // The comment goes first, so that "a 255 0 0 # red" still has four words.
                const auto words = Words(WithoutComment(word));
                if (words.size() != 4 || words[0].size() != 1)
                    throw SourceError(LineError(number, "a palette entry is one character and three numbers"));
                const char key = words[0][0];
                if (key == '.' || key == '#' || key < '!' || key > '~')
                    throw SourceError(
                        LineError(number, "palette character must be printable and neither '.' nor '#'"));
                std::array<std::uint8_t, 3> channels{};
                for (int i = 0; i < 3; ++i) {
                    // Parsed as int rather than as a byte, so that 256 and -1 reach the range
                    // check.
                    const auto value = ParseNumber<int>(words[i + 1]);
                    if (!value || *value < 0 || *value > 255)
                        throw SourceError(LineError(number, "colour channels are whole numbers from 0 to 255"));
                    channels[i] = static_cast<std::uint8_t>(*value);
                }
                const Rgb colour{channels[0], channels[1], channels[2]};
                // A '.' pixel is stored as black, so a palette entry of black could not be told
                // apart from transparency later.
                if (colour == Rgb{})
                    throw SourceError(LineError(number, "black is the transparent colour; write it as '.'"));
                // emplace leaves an existing entry alone and reports false, which is how a second
                // definition shows.
                if (!palette.emplace(key, colour).second)
                    throw SourceError(LineError(number, std::string("'") + key + "' defined twice"));
                return;
            }
            case Section::Pixels: {
                // The first row sets the width for the rest. The untrimmed-left line is used, not
                // word: a leading blank counts as a pixel and is then refused, as no palette
                // character is a blank.
                if (sprite.height == 0) {
                    if (line.size() > kMaxSpriteSide) throw SourceError(LineError(number, "row too long"));
                    sprite.width = static_cast<int>(line.size());
                } else if (static_cast<int>(line.size()) != sprite.width) {
                    throw SourceError(LineError(number, "row of " + std::to_string(line.size()) +
                                                            " pixels, expected " + std::to_string(sprite.width)));
                }
                // Checked before the row is stored, so the height cannot pass kMaxSpriteSide.
                if (sprite.height == kMaxSpriteSide) throw SourceError(LineError(number, "too many rows"));
                for (const char c : line) {
                    if (c == '.') {
                        sprite.pixels.push_back(Rgb{});
                        continue;
                    }
                    const auto found = palette.find(c);
                    if (found == palette.end())
                        throw SourceError(LineError(number, std::string("'") + c + "' is not in the palette"));
                    sprite.pixels.push_back(found->second);
                }
                ++sprite.height;
                return;
            }
        }
    });
    // Also catches an empty source and one that has no "pixels" heading.
    if (sprite.height == 0) throw SourceError("no pixel rows");
    return sprite;
}

std::vector<std::uint8_t> EncodeBmp(const Sprite& sprite) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets a
    // stride of 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(sprite.width) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(sprite.height);
    // The file header and the info header. Their sum is also the offset at which the pixel data
    // starts, so the fields below must add up to it.
    constexpr std::uint32_t kHeaders = 14 + 40;

    std::vector<std::uint8_t> out;
    out.reserve(kHeaders + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, kHeaders + imageSize);
    PutU32(out, 0);  // reserved
    PutU32(out, kHeaders);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(sprite.width));
    PutU32(out, static_cast<std::uint32_t>(sprite.height));  // positive: bottom-up
    PutU16(out, 1);                                          // planes
    PutU16(out, 24);
    PutU32(out, 0);  // uncompressed
    PutU32(out, imageSize);
    PutU32(out, 2835);  // 72 dpi
    PutU32(out, 2835);
    PutU32(out, 0);  // no colour table
    PutU32(out, 0);
    // The positive height in the header promises the bottom row first, so the rows are written in
    // reverse.
    for (int y = sprite.height - 1; y >= 0; --y) {
        for (int x = 0; x < sprite.width; ++x) {
            const Rgb p = sprite.At(x, y);
            // A 24-bit BMP stores blue, green, red.
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        // Zero bytes up to the stride, one for a width of 5 and none for a width of 32.
        out.resize(out.size() + (stride - static_cast<std::uint32_t>(sprite.width) * 3), 0);
    }
    return out;
}

// Throws rather than crops when the sprite is too large, which also keeps both margins from going
// negative.
Sprite CentreOnCanvas(const Sprite& sprite, int width, int height) {
    if (sprite.width > width || sprite.height > height)
        throw SourceError("a " + std::to_string(sprite.width) + " x " + std::to_string(sprite.height) +
                          " sprite does not fit " + std::to_string(width) + " x " + std::to_string(height));
    // The pixels start as Rgb{}, the same value '.' gives, so the border is transparent.
    Sprite canvas{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * height)};
    // An odd remainder goes to the right, and likewise to the bottom: 27 pixels on 32 leave 2 on
    // the left and 3 on the right.
    const int left = (width - sprite.width) / 2;
    const int top = (height - sprite.height) / 2;
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x)
            canvas.pixels[static_cast<std::size_t>(top + y) * width + left + x] = sprite.At(x, y);
    return canvas;
}

// Reads "key = value" lines in any order. A key that is not given keeps the default from
// SoundParams.
SoundParams ParseSound(std::string_view text) {
    SoundParams p;
    std::map<std::string, int, std::less<>> seen;

    ForEachLine(text, [&](int number, std::string_view raw) {
        const std::string_view line = Trim(WithoutComment(raw));
        if (line.empty()) return;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) throw SourceError(LineError(number, "expected key = value"));
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        // Refuses a repeated key, so that a later line cannot silently replace an earlier one.
        if (!seen.emplace(std::string(key), number).second)
            throw SourceError(LineError(number, "'" + std::string(key) + "' given twice"));

        // Both bounds are allowed values. The plain comparisons are enough because ParseNumber
        // lets no NaN through.
        const auto real = [&](double& field, double lo, double hi) {
            const auto v = ParseNumber<double>(value);
            if (!v || *v < lo || *v > hi)
                throw SourceError(LineError(number, std::string(key) + " must be a number from " +
                                                        std::to_string(lo) + " to " + std::to_string(hi)));
            field = *v;
        };
        // The names carry plain ints so that one lambda can serve both enums; the cast goes back
        // to the type of the field. Names must match exactly, including case.
        const auto choice = [&](auto& field, std::initializer_list<std::pair<std::string_view, int>> names) {
            for (const auto& [name, v] : names) {
                if (value == name) {
                    field = static_cast<std::remove_reference_t<decltype(field)>>(v);
                    return;
                }
            }
            throw SourceError(LineError(number, "'" + std::string(value) + "' is not a " + std::string(key)));
        };

        if (key == "rate") {
            const auto v = ParseNumber<int>(value);
            if (!v || (*v != 22050 && *v != 44100))
                throw SourceError(LineError(number, "rate must be 22050 or 44100"));
            p.rate = *v;
        } else if (key == "seed") {
            const auto v = ParseNumber<std::uint32_t>(value);
            if (!v || *v == 0) throw SourceError(LineError(number, "seed must be a whole number above 0"));
            p.seed = *v;
        } else if (key == "wave") {
            choice(p.wave, {{"square", int(Waveform::Square)},
                            {"saw", int(Waveform::Saw)},
                            {"triangle", int(Waveform::Triangle)},
                            {"sine", int(Waveform::Sine)}});
        } else if (key == "sweep") {
            choice(p.sweep, {{"linear", int(Sweep::Linear)}, {"exp", int(Sweep::Exponential)}});
        } else if (key == "length") {
            real(p.length, 0.01, 5);
        } else if (key == "duty") {
            real(p.duty, 0.01, 0.99);
        } else if (key == "duty_end") {
            real(p.dutyEnd, 0.01, 0.99);
        } else if (key == "freq") {
            real(p.freq, 20, 20000);
        } else if (key == "freq_end") {
            real(p.freqEnd, 20, 20000);
        } else if (key == "jump_at") {
            // The default check in Synthesize treats 0 as no jump at all, not as a jump at the
            // start.
            real(p.jumpAt, 0, 5);
        } else if (key == "jump") {
            real(p.jump, 0.125, 8);
        } else if (key == "noise") {
            real(p.noise, 0, 1);
        } else if (key == "noise_pitch") {
            real(p.noisePitch, 0, 64);
        } else if (key == "attack") {
            real(p.attack, 0, 0.1);
        } else if (key == "decay") {
            real(p.decay, 0.001, 10);
        } else if (key == "sustain") {
            real(p.sustain, 0, 1);
        } else if (key == "release") {
            real(p.release, 0, 5);
        } else if (key == "lowpass") {
            // The range has to include 0, which means off; the gap between 0 and 20 is refused
            // after the loop.
            real(p.lowpass, 0, 20000);
        } else if (key == "peak") {
            real(p.peak, 0.01, 0.99);
        } else {
            throw SourceError(LineError(number, "unknown key '" + std::string(key) + "'"));
        }
    });
    // These checks compare several fields, so they must wait until all lines are read. They cover
    // defaults as well as given values.
    if (p.attack + p.release > p.length) throw SourceError("attack and release are longer than the sound");
    if (p.jumpAt > p.length) throw SourceError("jump_at lies after the end of the sound");
    if (p.lowpass > 0 && p.lowpass < 20) throw SourceError("lowpass must be 0 (off) or at least 20 Hz");
    return p;
}

// Makes each sample as oscillator, noise mix, low-pass and envelope in turn, then removes the DC
// and scales the whole sound to its peak. The scale needs the loudest sample, so the signal is
// kept as doubles until the end.
std::vector<std::int16_t> Synthesize(const SoundParams& p) {
    const double rate = p.rate;
    const auto count = static_cast<std::size_t>(std::lround(p.length * rate));
    const auto attack = static_cast<std::size_t>(std::lround(p.attack * rate));
    const auto release = static_cast<std::size_t>(std::lround(p.release * rate));
    // The exponential sweep is freq * (freqEnd / freq)^u: from 880 to 220 Hz it passes 440 Hz
    // halfway.
    const double lnSweep = Ln(p.freqEnd / p.freq);
    // Weight of a one-pole low-pass. With the filter off it is 1, and the filter then passes its
    // input through.
    const double smoothing = p.lowpass > 0 ? 1 - Exp(-2 * std::numbers::pi * p.lowpass / rate) : 1;

    std::vector<double> signal(count), envelope(count);
    Noise noise(p.seed);
    // The first noise value is drawn here, so that pitched noise has something to hold before its
    // first period ends.
    double phase = 0, noisePhase = 0, noiseValue = noise.Next(), filtered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Runs from 0 at the first sample to exactly 1 at the last, so sweeps reach their end
        // values.
        const double u = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0;

        double freq = p.sweep == Sweep::Linear ? p.freq + (p.freqEnd - p.freq) * u : p.freq * Exp(lnSweep * u);
        if (p.jumpAt > 0 && t >= p.jumpAt) freq *= p.jump;
        // At most half a cycle per sample, the highest pitch the rate can carry. A jump can ask
        // for more: 20000 Hz times 8 is above either rate.
        const double step = std::min(freq / rate, 0.5);
        // Adding steps up, rather than computing the phase from the time, keeps the wave
        // continuous while the frequency changes.
        phase += step;
        phase -= std::floor(phase);

        double osc = 0;
        switch (p.wave) {
            case Waveform::Square: {
                // Offset by the duty's own mean so a narrow pulse carries no DC.
                const double duty = p.duty + (p.dutyEnd - p.duty) * u;
                // The phase measured from the falling edge, wrapped into [0, 1): phase 0.1 with
                // duty 0.25 gives 0.85.
                double fall = phase - duty;
                fall -= std::floor(fall);
                // The wave rises at phase 0 and falls at duty, hence the opposite signs of the two
                // corrections. With duty 0.25 the mean is -0.5, so the levels become 1.5 and -0.5,
                // which average to zero.
                osc = (phase < duty ? 1.0 : -1.0) + PolyBlep(phase, step) - PolyBlep(fall, step) - (2 * duty - 1);
                break;
            }
            // The saw drops from 1 to -1 where the phase wraps, so its correction is subtracted.
            case Waveform::Saw: osc = 2 * phase - 1 - PolyBlep(phase, step); break;
            // No correction here: the triangle has corners but no jump.
            case Waveform::Triangle: osc = 4 * std::fabs(phase - 0.5) - 1; break;
            case Waveform::Sine: osc = SinTurns(phase); break;
        }

        if (p.noisePitch > 0) {
            // Noise held for a fraction of the pitch period sweeps along with
            // the tone: a crunch rather than a hiss.
            noisePhase += freq * p.noisePitch / rate;
            // With noise_pitch 16 and a 440 Hz tone a new value comes about 7040 times a second.
            // If several periods pass within one sample, floor drops them all and one value is
            // drawn.
            if (noisePhase >= 1) {
                noisePhase -= std::floor(noisePhase);
                noiseValue = noise.Next();
            }
        } else {
            noiseValue = noise.Next();
        }

        const double mixed = (1 - p.noise) * osc + p.noise * noiseValue;
        // Moves a fraction of the way towards the new input; what remains is the memory of the
        // filter.
        filtered += smoothing * (mixed - filtered);

        // Stays at 1 until the attack ends, then decays towards sustain. With sustain 0.2 it is at
        // 0.2 + 0.8 * 0.368 = 0.49 after one decay time.
        double env = p.sustain + (1 - p.sustain) * Exp(-std::max(0.0, t - p.attack) / p.decay);
        // With an attack of 0 samples the condition is never true, so there is no division by
        // zero; the release below works the same way.
        if (i < attack) env *= SmoothStep(static_cast<double>(i) / static_cast<double>(attack));
        const std::size_t fromEnd = count - 1 - i;
        if (fromEnd < release) env *= SmoothStep(static_cast<double>(fromEnd) / static_cast<double>(release));
        // Ends the sound on zero even when there is no release to fade it out.
        if (fromEnd == 0) env = 0;

        signal[i] = filtered * env;
        envelope[i] = env;
    }

    // Taking the DC out in the envelope's shape keeps both ends at zero.
    double sum = 0, envSum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += signal[i];
        envSum += envelope[i];
    }
    // Subtracting dc * envelope lowers the sum by dc * envSum, which is the whole sum, so the mean
    // becomes zero. A single sample has an envelope of 0, hence the guard.
    const double dc = envSum > 0 ? sum / envSum : 0;
    double highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        signal[i] -= dc * envelope[i];
        // Measured after the DC is gone, since removing it can change which sample is the loudest.
        highest = std::max(highest, std::fabs(signal[i]));
    }

    std::vector<std::int16_t> samples(count);
    // The loudest sample lands on peak * 32767, so a peak below 1 fits 16 bits. Pure silence gets
    // a scale of 0 instead of a division by zero.
    const double scale = highest > 0 ? p.peak * 32767 / highest : 0;
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(std::lround(signal[i] * scale));
    return samples;
}

// Writes a 44-byte header and the samples, low byte first. The rate must be the one the samples
// were made for, or they play at the wrong pitch.
std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second: one channel of two bytes per sample.
    PutU32(out, static_cast<std::uint32_t>(rate) * 2);
    PutU16(out, 2);  // block align
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    // The cast keeps the two's complement bits, so -2 is written as FE FF.
    for (const std::int16_t s : samples) PutU16(out, static_cast<std::uint16_t>(s));
    return out;
}

// Looks for fixed source names in srcDir and returns the files in the order they are built. The
// first bad source throws, so there is no partial result.
std::vector<OutputFile> BuildAssets(const std::filesystem::path& srcDir) {
    std::vector<OutputFile> files;
    for (const char* name : {"my", "e0", "item", "wep", "block"}) {
        const Sprite sprite = ParseFile(srcDir / (std::string(name) + ".sprite"), ParseSprite);
        files.push_back({std::string(name) + ".bmp", EncodeBmp(sprite)});
        // The same sprite also becomes the icon, so it must fit 32 x 32. An error from here has no
        // path in front, as it arises outside ParseFile.
        if (std::string_view(name) == "my")
            files.push_back({"icon.bmp", EncodeBmp(CentreOnCanvas(sprite, 32, 32))});
    }
    for (const char* name : {"tdam", "med"}) {
        const SoundParams params = ParseFile(srcDir / (std::string(name) + ".sound"), ParseSound);
        // The header takes its rate from the same params that Synthesize used, which keeps the two
        // in step.
        files.push_back({std::string(name) + ".wav", EncodeWav(Synthesize(params), params.rate)});
    }
    return files;
}

}  // namespace assets
