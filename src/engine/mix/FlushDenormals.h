// Flush-to-zero and denormals-are-zero for the extent of one audio block.
// A decaying tail reaches subnormal numbers, which cost the x86 FPU about a
// hundred times the normal case in every multiply and add (the plug-ins'
// and the mix's). The mix kernels give the same bits under this mode as
// their scalar forms. Audio thread; the caller's mode is restored at exit.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class FlushDenormals {
public:
    FlushDenormals() {
#if defined(__SSE__)
        // MXCSR bit 15: flush results to zero; bit 6: read inputs as zero.
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
    }
    ~FlushDenormals() {
#if defined(__SSE__)
        _mm_setcsr(saved_);
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_ = 0;
};
