#include <iostream>
#include <string>
#include <vector>

#include "tools/sim/sim.h"

int main(int argc, char** argv) { return sim::Main({argv + 1, argv + argc}, std::cout, std::cerr); }
