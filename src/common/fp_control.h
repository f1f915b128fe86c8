// The calling thread's floating-point control: rounding, flush-to-zero and denormals-are-
// zero, and which exceptions trap. A native call that leaves it changed changes the results
// of the Java code that runs next on the thread (HotSpot assumes its own settings), so the
// library puts it back after every platform call and the kit fails a call that changed it.
// The status flags (inexact, underflow, ...) are not part of it: any arithmetic sets them.
#ifndef DIVIZIRA_FP_CONTROL_H
#define DIVIZIRA_FP_CONTROL_H

#include <fenv.h>

#include <cstdint>

struct FpControl {
    uint32_t sse = 0;  // x86-64: MXCSR without its status flags; aarch64: FPCR
    uint32_t x87 = 0;  // x86-64: the x87 control word; elsewhere: the rounding mode
    uint32_t traps = 0;  // elsewhere: the enabled exceptions
};

inline bool operator==(const FpControl &a, const FpControl &b)
{
    return a.sse == b.sse && a.x87 == b.x87 && a.traps == b.traps;
}
inline bool operator!=(const FpControl &a, const FpControl &b)
{
    return !(a == b);
}

#if defined(__x86_64__)
constexpr uint32_t MXCSR_FLAGS = 0x3f;

inline FpControl read_fp_control()
{
    FpControl c;
    c.sse = __builtin_ia32_stmxcsr() & ~MXCSR_FLAGS;
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    c.x87 = cw;
    return c;
}

inline void write_fp_control(const FpControl &c)
{
    __builtin_ia32_ldmxcsr((__builtin_ia32_stmxcsr() & MXCSR_FLAGS) | c.sse);
    uint16_t cw = static_cast<uint16_t>(c.x87);
    __asm__ volatile("fldcw %0" : : "m"(cw));
}
#elif defined(__aarch64__)
inline FpControl read_fp_control()
{
    FpControl c;
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    c.sse = static_cast<uint32_t>(fpcr);
    return c;
}

inline void write_fp_control(const FpControl &c)
{
    uint64_t fpcr = c.sse;
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
}
#else
// Elsewhere what <fenv.h> tells: the rounding mode and the trapping exceptions.
inline FpControl read_fp_control()
{
    FpControl c;
    c.x87 = static_cast<uint32_t>(fegetround());
    c.traps = static_cast<uint32_t>(fegetexcept());
    return c;
}

inline void write_fp_control(const FpControl &c)
{
    fesetround(static_cast<int>(c.x87));
    fedisableexcept(FE_ALL_EXCEPT & ~static_cast<int>(c.traps));
    feenableexcept(static_cast<int>(c.traps));
}
#endif

#endif
