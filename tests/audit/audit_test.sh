#!/bin/sh
# The instruction audit, on a Windows build folder with the tool chain's objdump: "library"
# audits Korvan.dll; "planted" audits a small DLL of planted faults, and passes when the
# audit names each faulty function, and none of the clean ones.
# Usage: audit_test.sh library|planted BUILD-FOLDER OBJDUMP
set -u
audit=$(dirname "$0")/instruction_audit.py
build=$2
objdump=$3

case $1 in
    library)
        exec python3 "$audit" --objdump "$objdump" --map "$build/Korvan.map" --symbols "$build/Korvan-symbols.dll" \
            --library "$build/Korvan.dll" --wide kernels_sse2.cpp.obj --wide kernels_avx2.cpp.obj \
            --clears-upper-state kernels_avx2.cpp.obj --at-most 98304 --section-not .eh_frame \
            --function-not forceInstructionSet --function-not reference_target ;;
    planted)
        out=$(python3 "$audit" --objdump "$objdump" --map "$build/korvan-audit-fixture.map" \
            --symbols "$build/korvan-audit-fixture.dll" --wide wide.c.obj --clears-upper-state wide.c.obj \
            --at-most 1024 --section-not .eh_frame --function-not plantedTestHook)
        code=$?
        echo "$out"
        status=0
        [ "$code" -eq 1 ] || { echo "the audit exited with $code, not 1"; status=1; }
        for expected in "plantedConditionalMove .*(CMOVcc)" "plantedSseInTheFrame .*(an SSE or AVX instruction)" \
            "plantedFloatingCompare .*(FCOMI)" "plantedDirtyReturn .*without VZEROUPPER" \
            "plantedDirtyBranch .*without VZEROUPPER" "plantedZmmRegister .*naming a ZMM or mask register" \
            "plantedMaskRegister .*naming a ZMM or mask register" ".*korvan-audit-fixture.dll: [0-9]* bytes, more than 1024" \
            ".*korvan-audit-fixture.dll: has a .eh_frame section" "plantedTestHook: a function that the DLL must not hold"; do
            echo "$out" | grep -q "^$expected" || { echo "the audit did not report: $expected"; status=1; }
        done
        if echo "$out" | grep -q "^clean"; then echo "the audit reported a clean function"; status=1; fi
        exit $status ;;
    *) echo "usage: $0 library|planted BUILD-FOLDER OBJDUMP" >&2; exit 2 ;;
esac
