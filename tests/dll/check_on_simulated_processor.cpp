// korvan-check's work as the program runs it, on the processor that this program simulates
// (simulated_processor.h): every check must pass, start-up must have been stepped, and the
// kernels it chose must be the simulated processor's.
#include <cstdio>

#include "check/check.h"
#include "dll/simulated_processor.h"

int main() {
    using namespace korvan::test;
    const Simulation* simulation = activeSimulation();
    if (simulation == nullptr) {
        std::printf("no simulated processor: %s\n", simulationUnavailable().empty()
                                                        ? "KORVAN_SIMULATED_PROCESSOR names none"
                                                        : simulationUnavailable().c_str());
        return korvan::check::noLibrary;
    }
    std::printf("on %s\n", simulation->processor);
    korvan::check::CheckOptions options;
    options.expected = &simulation->set;
    const int status = korvan::check::checkLibrary(stdout, options);
    const SteppedLoad& load = lastSteppedLoad();
    if (load.loads == 0 || !load.returned) {
        std::printf("FAILED  the library's start-up was not stepped, so it ran on this processor as it is\n");
        return korvan::check::aCheckFailed;
    }
    std::printf("start-up stepped in %u steps, %.1f ms\n", load.steps, load.milliseconds);
    return status;
}
