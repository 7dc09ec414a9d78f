// The component's one error path: log line, then exception, then halt.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/storage/file_open.h"
#include "sound/ddsd.h"
#include "sound/ddsd_report.h"

namespace sound {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The reports kept, one a line; the last one named after the wave being
// loaded, if any, since the device's own messages do not say which file.
std::string HaltMessage(const TDDSDUnitState& unit) {
    std::string message;
    for (std::size_t i = 0; i < unit.Reports.size(); ++i) {
        if (i != 0) message += '\n';
        if (i + 1 == unit.Reports.size() && !unit.Loading.empty()) message += unit.Loading + ": ";
        message += unit.Reports[i];
    }
    return message;
}

void Halt() {
    TDDSDUnitState& unit = UnitState();
    const std::string message = HaltMessage(unit);
    unit.Reports.clear();  // told: a later halt tells only what came after
    if (unit.Halt) {
        unit.Halt(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(1);  // a failure, so never the exit code of success
    }
}

void AppendLogLine(TDDSDUnitState& unit, const std::string& msg) {
    const std::string path = unit.LogDir.empty() ? "ddsd.debug" : unit.LogDir + "/ddsd.debug";
    // The first line of a run empties the log, so it holds one run's lines.
    std::unique_ptr<std::FILE, FileCloser> log(plat::OpenFile(path, unit.DebugLineCount == 0 ? "wb" : "ab"));
    if (!log) return;  // a lost line is not worth stopping the game for
    ++unit.DebugLineCount;
    // UTF-8, like every text of the program.
    const std::string line = plat::Format("debug#%.5d ... %s\r\n", unit.DebugLineCount, msg.c_str());
    std::fwrite(line.data(), 1, line.size(), log.get());
}

}  // namespace

TDDSDUnitState& UnitState() {
    thread_local TDDSDUnitState state;
    return state;
}

void SetHaltRoutine(std::function<void(const std::string& message)> halt) { UnitState().Halt = std::move(halt); }

void ReportError(const std::string& msg) {
    TDDSDUnitState& unit = UnitState();
    if (unit.DebugMessageFlag) AppendLogLine(unit, msg);
    if (unit.ExceptOnErrorFlag) throw EDDSD(msg);
    if (unit.Reports.size() == TDDSDUnitState::kReportsKept) unit.Reports.pop_front();
    unit.Reports.push_back(msg);
}

plat::HRESULT CheckResult(plat::HRESULT code, const std::string& msg) {
    if (code == 0) return 0;
    ReportError(msg + plat::Format("(Error Code(%X))", static_cast<unsigned>(static_cast<std::uint32_t>(code))));
    HaltIfSelected();
    return code;
}

void HaltIfSelected() {
    if (UnitState().HaltOnErrorFlag) Halt();
}

}  // namespace sound
