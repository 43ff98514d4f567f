/*
 * Turns a memory fault during a library call into a message on stderr that names the call.
 * Constructing a report stores a pointer to its description function in a global, because the
 * Windows exception handler and the sanitizer's death callback take no argument of ours. Reports
 * nest like a stack: each restores its predecessor's pointer, so they must be destroyed in reverse
 * order of construction.
 */
#include "support/fault_report.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace korvan::test {
namespace {

// The description of the newest report that is alive.
const std::function<std::string(const void*)>* activeDescribe = nullptr;

#if defined(_WIN32)
// Reports an access violation during a call and ends the process; lets anything else pass.
LONG CALLBACK reportAccessViolation(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // The parameters of an access violation are the kind of access and then the address, so the
    // count is checked before either is read.
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || activeDescribe == nullptr || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const void* address = reinterpret_cast<const void*>(record.ExceptionInformation[1]);
    const std::string call = (*activeDescribe)(address);
    if (call.empty()) return EXCEPTION_CONTINUE_SEARCH;
    const ULONG_PTR kind = record.ExceptionInformation[0];
    std::fflush(stdout);
    std::fprintf(stderr, "access violation: %s address 0x%08lx by the instruction at 0x%08lx, in %s\n",
                 kind == 1 ? "a write to" : kind == 8 ? "execution at" : "a read of",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.ExceptionAddress)), call.c_str());
    std::fflush(stderr);
    // Ends the process at once, running no destructors or exit handlers on memory that the fault
    // may have left damaged.
    TerminateProcess(GetCurrentProcess(), FaultReport::exitStatus);
    return EXCEPTION_CONTINUE_SEARCH;
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// Adds the call in progress to a sanitizer's report, before the process ends.
void reportCallOnDeath() {
    // The callback stays registered after the last report is gone, so null is a normal state here.
    if (activeDescribe == nullptr) return;
    const std::string call = (*activeDescribe)(nullptr);
    if (!call.empty()) std::fprintf(stderr, "the fault came in %s\n", call.c_str());
}
#endif

}  // namespace

FaultReport::FaultReport(std::function<std::string(const void* address)> describe)
    : describe_(std::move(describe)), previous_(activeDescribe) {
    activeDescribe = &describe_;
#if defined(_WIN32)
    // A nonzero first argument puts the handler at the front of the list, and vectored handlers
    // run before frame-based ones.
    handler_ = AddVectoredExceptionHandler(1, reportAccessViolation);
#endif
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(reportCallOnDeath);
#endif
}

FaultReport::~FaultReport() {
#if defined(_WIN32)
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
#endif
    activeDescribe = previous_;
}

}  // namespace korvan::test
