// The pixel operations, one row each in the order of their exports' ordinals. Everything
// else that names the operations one by one is expanded from this list:
//
//   X(word, Kernel, ordinal, sources, unit, preparation, function)
//
// - word: the export is "_mmx_<word>@16", and the kernel table's field is `word`;
// - Kernel: the kernel's template in ops/, and the export's function export<Kernel>;
// - ordinal: the export's ordinal in the module-definition files;
// - sources: how many of the arguments after the destination are slots, from the first;
// - unit: the WholeBufferUnit that a whole-buffer pass covers in whole steps;
// - preparation: what computes the kernel's constants from the arguments, or nullptr;
// - function: the operation's function, run on a state passed in.
#pragma once

#define KORVAN_OPERATIONS(X)                                                        \
    /* d = min(255, d + colour): red, green, blue */                                 \
    X(inc, Inc, 5, 0, group, fillColourPattern, brighten)                           \
    /* d = max(0, d - colour): red, green, blue */                                   \
    X(dec, Dec, 6, 0, group, fillColourPattern, darken)                             \
    /* d = 255 - d */                                                                \
    X(neg, Neg, 7, 0, quadword, fillInversionPattern, invert)                       \
    /* d = min(255, d + s): source slot */                                           \
    X(add, Add, 8, 1, quadword, nullptr, addScreen)                                 \
    /* d = max(0, d - s): source slot */                                             \
    X(sub, Sub, 9, 1, quadword, nullptr, subtractScreen)                            \
    /* d = (s x rate + d x (256 - rate)) / 256: source slot, rate */                 \
    X(mix, Mix, 10, 1, quadword, prepareMix, mixScreen)                             \
    /* d = (a x rate + b x (256 - rate)) / 256: slot A, slot B, rate */              \
    X(abc, Abc, 11, 2, quadword, prepareAbc, blendScreens)                          \
    /* d = max(0, d - m) + (m AND p): picture slot, mask slot */                     \
    X(msk, Msk, 12, 2, quadword, nullptr, maskScreen)

// The other exports, written by hand: X(word, Name, ordinal), the export's function
// being export<Name>.
#define KORVAN_OTHER_EXPORTS(X) \
    X(ver, Ver, 1)              \
    X(cpu, Cpu, 2)              \
    X(set, Set, 3)              \
    X(mod, Mod, 4)
