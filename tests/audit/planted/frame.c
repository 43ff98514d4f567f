/* Functions of a stand-in frame for the audit's own test: one clean, and one for each kind
   of instruction that a Pentium with MMX lacks. Written in assembly, so that the compiler
   adds nothing and leaves nothing out. */
__asm__(
    ".text\n"
    ".globl _fixtureEntry@12\n"
    "_fixtureEntry@12:\n"
    "    movl $1, %eax\n"
    "    ret $12\n"

    ".globl _plantedTestHook\n"
    "_plantedTestHook:\n"
    "    ret\n"

    ".globl _cleanFrameFunction\n"
    "_cleanFrameFunction:\n"
    "    movl 4(%esp), %eax\n"
    "    testl %eax, %eax\n"
    "    jz 1f\n"
    "    movq (%eax), %mm0\n"
    "    paddusb %mm0, %mm0\n"
    "    emms\n"
    "1:  ret\n"

    ".globl _plantedConditionalMove\n"
    "_plantedConditionalMove:\n"
    "    movl 4(%esp), %eax\n"
    "    cmpl $8, %eax\n"
    "    cmovg 8(%esp), %eax\n"
    "    ret\n"

    ".globl _plantedSseInTheFrame\n"
    "_plantedSseInTheFrame:\n"
    "    movl 4(%esp), %eax\n"
    "    movdqu (%eax), %xmm0\n"
    "    ret\n"

    ".globl _plantedFloatingCompare\n"
    "_plantedFloatingCompare:\n"
    "    fldz\n"
    "    fld1\n"
    "    fcomip %st(1), %st\n"
    "    fstp %st(0)\n"
    "    ret\n"
    /* Unwind tables that the library must not carry. */
    "    .section .eh_frame,\"dr\"\n"
    "    .long 0\n"
    "    .text\n");
