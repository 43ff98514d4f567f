// A clear report of a fault inside a library call, in place of a bare crash.
#pragma once

#include <functional>
#include <string>

namespace korvan::test {

// While it lives, an access violation under Windows is reported with the faulting address,
// whether it was read or written, and the call in progress, and then ends the process
// with a failing status. Under AddressSanitizer, which reports a fault by itself, the call
// in progress is added to its report. The newest report alive describes the call.
class FaultReport {
public:
    // `describe(address)` names the call in progress and what lies at `address` (null when
    // the address is not known), or returns an empty string when no call is in progress.
    explicit FaultReport(std::function<std::string(const void* address)> describe);
    ~FaultReport();
    FaultReport(const FaultReport&) = delete;
    FaultReport& operator=(const FaultReport&) = delete;

    // The exit status of a process that a report ended.
    static constexpr int exitStatus = 3;

private:
    std::function<std::string(const void*)> describe_;
    const std::function<std::string(const void*)>* previous_;
    void* handler_ = nullptr;
};

}  // namespace korvan::test
