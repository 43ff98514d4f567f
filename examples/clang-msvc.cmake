# A tool-chain file for 32-bit Windows with clang and lld-link in the MSVC tool chain's
# conventions (Korvan.lib), without the MSVC runtime libraries, as on Linux, where they are
# not installed: add freestanding.c, beside this file, to the program's sources, and link
# it with -Wl,/entry:main. Where the runtime is installed, drop the last four settings.
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=clang-msvc.cmake -DKorvan_DIR=<release>/lib/cmake/Korvan
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_C_FLAGS_INIT -ffreestanding)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -Wl,/nodefaultlib")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
