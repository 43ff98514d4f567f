/* Functions of a stand-in AVX2 kernel object for the audit's own test: wide instructions
   are allowed here, returning with the upper halves of the YMM registers dirty is not. */
__asm__(
    ".text\n"
    ".globl _cleanWideKernel\n"
    "_cleanWideKernel:\n"
    "    movl 4(%esp), %eax\n"
    "    vpcmpeqd %ymm0, %ymm0, %ymm0\n"
    "    testl %eax, %eax\n"
    "    jz 1f\n"
    "    vmovdqu %ymm0, (%eax)\n"
    "    vzeroupper\n"
    "    ret\n"
    "1:  vzeroupper\n"
    "    ret\n"

    ".globl _plantedDirtyReturn\n"
    "_plantedDirtyReturn:\n"
    "    movl 4(%esp), %eax\n"
    "    vmovdqu (%eax), %ymm1\n"
    "    vmovdqu %ymm1, 32(%eax)\n"
    "    ret\n"

    ".globl _plantedDirtyBranch\n"
    "_plantedDirtyBranch:\n"
    "    movl 4(%esp), %eax\n"
    "    vpcmpeqd %ymm0, %ymm0, %ymm0\n"
    "    testl %eax, %eax\n"
    "    jz 1f\n"
    "    vzeroupper\n"
    "    ret\n"
    "1:  movl $0, %eax\n"
    "    ret\n");
