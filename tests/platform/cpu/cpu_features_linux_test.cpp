// The processor's answer against the kernel's: /proc/cpuinfo lists the
// instruction sets Linux found and lets programs use (AVX-512 only where the
// system saves its registers), a source independent of the cpuid the code asks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/cpu/cpu_features.h"

namespace {

using plat::cpu::Isa;

TEST(CpuFeatures, TheSetsThatRunAreThoseTheKernelLists) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string flag; words >> flag;) flags.insert(flag);
        break;
    }
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    EXPECT_EQ(plat::cpu::Runs(Isa::kSse2), flags.count("sse2") == 1);
    EXPECT_EQ(plat::cpu::Runs(Isa::kAvx2), flags.count("avx2") == 1);
    EXPECT_EQ(plat::cpu::Runs(Isa::kAvx512), flags.count("avx512f") == 1 && flags.count("avx512bw") == 1);
}

}  // namespace
