#pragma once
// FFTW's aligned arrays held by unique_ptr, for the double-precision
// measurements that run on FFTW (fftw_malloc'd, so the plans may use SIMD).
#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

struct FftwFree {
    void operator()(void* p) const noexcept { fftw_free(p); }
};

template <typename T>
using FftwArray = std::unique_ptr<T[], FftwFree>;

// count elements, uninitialised; throws std::bad_alloc.
template <typename T>
FftwArray<T> MakeFftwArray(std::size_t count)
{
    void* p = fftw_malloc(sizeof(T) * (count == 0 ? 1 : count));
    if (p == nullptr)
        throw std::bad_alloc();
    return FftwArray<T>(static_cast<T*>(p));
}

// An fftw_plan destroyed with its owner.
struct FftwPlanDestroy {
    void operator()(fftw_plan plan) const noexcept { fftw_destroy_plan(plan); }
};
using FftwPlan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, FftwPlanDestroy>;
