// The library's attach notification, where start-up runs, and the state it starts.
#include <windows.h>

#include "cpu/processor.h"
#include "frame/process_state.h"
#include "frame/startup.h"

namespace korvan {
KorvanState processState;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) korvan::startUp(korvan::processState, korvan::realProcessor());
    return TRUE;
}
