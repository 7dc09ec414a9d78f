// The replay driver's keys-file parser on any text: it accepts, or refuses
// naming why; what it accepts is well formed, a later rule wins, and the
// schedule a run uses answers as the rules do where any rule starts or ends.
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/host/headless_host.h"
#include "tools/sim/sim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using H = plat::HeadlessHost;
    constexpr std::uint8_t kAllKeys = H::kKeyLeft | H::kKeyRight | H::kKeyUp | H::kKeyDown | H::kKeySpace;
    std::string error;
    const auto rules = sim::ParseKeys(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!rules) {
        fuzz::Require(!error.empty());
        return 0;
    }
    for (const sim::KeyRule& rule : *rules) fuzz::Require(rule.first <= rule.last && (rule.keys & ~kAllKeys) == 0);
    // A later rule overrides the earlier ones: the last holds over its whole range.
    if (!rules->empty()) {
        const sim::KeyRule& last = rules->back();
        fuzz::Require(sim::KeysAt(*rules, last.first) == last.keys && sim::KeysAt(*rules, last.last) == last.keys);
    }
    if (rules->size() <= 1000) {  // KeysAt scans every rule
        sim::KeySchedule schedule(sim::KeySteps(*rules));
        for (const sim::KeyRule& rule : *rules)
            for (const std::uint64_t frame : {rule.first - 1, rule.first, rule.last, rule.last + 1})
                fuzz::Require(schedule.KeysAt(frame) == sim::KeysAt(*rules, frame));
    }
    return 0;
}
