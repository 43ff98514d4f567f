// The frame that every pixel operation runs in: its checks in a fixed order, then one pass.
#pragma once

#include "frame/state.h"
#include "traversal/kernel.h"

namespace korvan {

// The bytes that one step of the whole-buffer pass covers.
enum class WholeBufferUnit : int32_t { quadword = 8, group = 24 };

// Computes the kernel's constants from the operation's arguments (the export's last three).
using Preparation = void (*)(KorvanState& state, const int32_t (&arguments)[3], KernelConstants& constants);

// What an operation brings to the frame.
struct Operation {
    int sources;  // how many of the arguments are slot arguments, from the first
    WholeBufferUnit unit;
    Preparation prepare;  // null when there is nothing to prepare
    PassKernel kernel;
    // Used instead when a source's bytes in the pass overlap the destination's otherwise
    // than byte for byte: it reads each quadword's operands just before it stores it.
    PassKernel inOrderKernel;
};

// Runs one operation on a destination; `arguments` are the export's arguments after the destination.
OpResult runOperation(KorvanState& state, const Operation& operation, const HostScreen* destination,
                      const int32_t (&arguments)[3]);

}  // namespace korvan
