#include <algorithm>
#include <bit>

#include "sound/ddsd.h"
#include "sound/riff_reader.h"

namespace sound {
namespace {

// The fmt chunk is read straight into the format record.
static_assert(std::endian::native == std::endian::little);

constexpr plat::DWORD kPlainWaveFlags =
    plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRLFREQUENCY | plat::DSBCAPS_CTRLPAN | plat::DSBCAPS_CTRLVOLUME;
// Panning and 3D placement exclude each other.
constexpr plat::DWORD k3DWaveFlags =
    plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRL3D | plat::DSBCAPS_CTRLFREQUENCY | plat::DSBCAPS_CTRLVOLUME;

}  // namespace

TDDSDGenWave::TDDSDGenWave(TDDSD& ddsd, const std::string& fileName, bool is3D) : FDDSD(ddsd) {
    if (!FDDSD.Initialized()) return;
    try {
        LoadWAV(fileName, is3D);
    } catch (...) {
        // A raised report leaves no half-made wave behind: the buffer goes
        // back through the same checked release as in the destructor.
        ReleaseBuffer();
        throw;
    }
}

TDDSDGenWave::~TDDSDGenWave() noexcept(false) { ReleaseBuffer(); }

void TDDSDGenWave::ReleaseBuffer() {
    if (FDDSD.Initialized() && FBuffer) CheckResult(plat::HRESULT(FBuffer.Release()), "二次バッファの解放に失敗しました");
}

void TDDSDGenWave::LoadWAV(const std::string& fileName, bool is3D) {
    // A halt during the load names the file.
    struct Loading {
        explicit Loading(const std::string& name) { UnitState().Loading = name; }
        ~Loading() { UnitState().Loading.clear(); }
    } loading(fileName);
    RiffReader file;
    if (!file.Open(fileName)) {
        ReportError(fileName + "が、見つかりません");
        return;
    }
    // The file is closed before a parse failure is reported.
    const auto fail = [&](const char* what) {
        file.Close();
        ReportError(fileName + what);
    };

    RiffChunk riff;
    if (!file.FindRiff(FourCC('W', 'A', 'V', 'E'), riff)) return fail("は、WAVEファイルではありません");
    RiffChunk chunk;
    if (!file.FindChunk(FourCC('f', 'm', 't', ' '), riff, chunk)) return fail("には、fmtチャンクが有りません");
    // A longer fmt chunk (the extensible form) gives its first 18 bytes; the
    // chunk must still be whole in the file.
    const std::size_t formatBytes = std::min<std::size_t>(chunk.size, sizeof FFormat);
    const bool whole = file.Read(&FFormat, formatBytes) == formatBytes && file.Remaining() >= chunk.size - formatBytes;
    if (!whole) return fail("のfmtチャンクが不正です");
    file.Ascend(chunk);
    if (!file.FindChunk(FourCC('d', 'a', 't', 'a'), riff, chunk)) return fail("には、dataチャンクが有りません");

    // The declared size, even when the file holds less: the device refuses
    // sizes it cannot hold, and only the bytes present are copied below.
    const plat::DWORD size = chunk.size;
    plat::DSBUFFERDESC desc{};
    desc.dwSize = plat::DSBUFFERDESC1_SIZE;
    desc.dwFlags = (is3D ? k3DWaveFlags : kPlainWaveFlags) | (FDDSD.StickyFocus ? plat::DSBCAPS_STICKYFOCUS : 0);
    desc.dwBufferBytes = size;
    desc.lpwfxFormat = &FFormat;
    if (CheckResult(FDDSD.DirectSound()->CreateSoundBuffer(&desc, FBuffer.Out(), nullptr),
                    "サウンドバッファの作成に失敗しました") != 0)
        return;

    void* region1 = nullptr;
    void* region2 = nullptr;
    plat::DWORD bytes1 = 0;
    plat::DWORD bytes2 = 0;
    if (CheckResult(FBuffer->Lock(0, size, &region1, &bytes1, &region2, &bytes2, 0),
                    "LoadWAV中に、サウンドバッファのロックが失敗しました") != 0)
        return;
    if (region1) file.Read(region1, bytes1);
    if (region2 && bytes2 != 0) file.Read(region2, bytes2);
    if (CheckResult(FBuffer->Unlock(region1, bytes1, region2, bytes2),
                    "LoadWAV中に、サウンドバッファのアンロックが失敗しました") != 0)
        return;
    FBuffer->SetFrequency(FFormat.nSamplesPerSec);
}

TDDSDWaveData::TDDSDWaveData(TDDSD& ddsd, const std::string& fileName) : TDDSDGenWave(ddsd, fileName, false) {}

TDDSDWave3D::TDDSDWave3D(TDDSD& ddsd, const std::string& fileName)
    : TDDSDGenWave(ddsd, fileName, true), FParams3D(nullptr) {}

TDDSDWave3D::TDDSDWave3D(TDDSD& ddsd, const std::string& fileName, const plat::DS3DBUFFER& params)
    : TDDSDGenWave(ddsd, fileName, true), FParams3D(nullptr, params) {}

}  // namespace sound
