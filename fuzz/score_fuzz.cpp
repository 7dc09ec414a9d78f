// The high-score reader on any bytes. The store hands them over in pieces of
// a size the input picks, as a file read would; the result must be the one
// the whole text gives, the score must be the first line's integer, and an
// error must quote the line briefly with no raw control bytes.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "game/high_score.h"
#include "runtime/exception.h"

namespace {

class PieceStore final : public plat::SaveStore {
public:
    PieceStore(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
    const std::string& Name() const override { return name_; }
    bool Read(const std::function<bool(std::string_view)>& sink) override {
        for (std::size_t at = 0; at < bytes_.size(); at += piece_)
            if (!sink(bytes_.substr(at, piece_))) break;
        return true;
    }
    void Write(std::string_view) override {}

private:
    std::string_view bytes_;
    std::size_t piece_;
    std::string name_ = "sav.dat";
};

// The score, or the message of the error.
template <class F>
std::string Outcome(F&& read) {
    try {
        return std::to_string(read());
    } catch (const plat::Exception& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string whole = Outcome([&] { return game::ParseHighScore(text); });
    PieceStore store(text, piece);
    fuzz::Require(Outcome([&] { return game::ReadHighScore(store); }) == whole);

    const std::string_view line = text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
    if (whole.rfind("error: ", 0) != 0) {
        fuzz::Require(std::to_string(*game::ParseInteger(line)) == whole);
    } else {
        fuzz::Require(!game::ParseInteger(line) || text.empty() || text[0] == '\0');
        fuzz::Require(whole.size() < 2048);
        fuzz::Require(
            std::none_of(whole.begin(), whole.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }));
    }
    return 0;
}
