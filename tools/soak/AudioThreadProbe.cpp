/*
 * Counts, per thread, the calls made to the C library's allocators and blocking lock functions by
 * defining those functions in the soak binary itself. Each wrapper bumps a thread-local counter
 * and forwards the call: the allocators through glibc's __libc_ entry points, the lock calls
 * through pointers looked up with dlsym(RTLD_NEXT) on first use. Callers take a threadCalls()
 * snapshot before and after a call and compare the two. Under ASan or TSan only stubs are built,
 * and they report the probe as unavailable.
 */
#include "AudioThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC signals ASan or TSan with these macros and Clang through __has_feature below; either way the
// stub branch is built.
#define TOVIK_SOAK_PROBE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOVIK_SOAK_PROBE 0
#endif
#endif
#ifndef TOVIK_SOAK_PROBE
#define TOVIK_SOAK_PROBE 1
#endif

#if TOVIK_SOAK_PROBE

namespace tovik::soak {

namespace {
// One counter pair per thread, so a thread's counts never include calls made by another thread.
thread_local ThreadCalls calls;

// Resolved on first use: the C library and libstdc++ lock mutexes before our statics exist.
// Every thread resolves the same address, so a race here only repeats the lookup.
template <typename F> F resolve(F& slot, const char* name) {
    // RTLD_NEXT searches past this object in lookup order, so the slot gets the C library's
    // definition rather than the wrapper that is making the call.
    if (slot == nullptr) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}
using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
using CondFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using SemFn = int (*)(sem_t*);
using SpinFn = int (*)(pthread_spinlock_t*);
// Namespace-scope pointers are zero-initialised before any code runs, so resolve sees null on the
// first lock call even during static initialisation.
MutexFn realMutexLock, realMutexTrylock;
RwFn realRdlock, realWrlock;
CondFn realCondWait;
CondTimedFn realCondTimedwait;
SemFn realSemWait;
SpinFn realSpinLock;
} // namespace

bool probeAvailable() {
    return true;
}

// Returns a copy; callers subtract a snapshot taken before a call from one taken after it.
ThreadCalls threadCalls() {
    return calls;
}

// RTLD_NOW binds every call in the library at load time, while these wrappers are the definitions
// in scope.
void preloadForProbe(const std::string& bundleLibrary) {
    // Kept loaded for the whole run, like the host-style load that follows.
    dlopen(bundleLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace tovik::soak

extern "C" {
// Declared here so the allocation wrappers reach glibc's allocator directly, with no dlsym lookup
// in between.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    ++tovik::soak::calls.allocations;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    ++tovik::soak::calls.allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    ++tovik::soak::calls.allocations;
    return __libc_realloc(p, n);
}
void* memalign(size_t align, size_t n) {
    ++tovik::soak::calls.allocations;
    return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
    ++tovik::soak::calls.allocations;
    return __libc_memalign(align, n);
}
// *out is written only on success.
int posix_memalign(void** out, size_t align, size_t n) {
    ++tovik::soak::calls.allocations;
    void* p = __libc_memalign(align, n);
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
}

// Every call counts, whether or not it acquires the lock; a trylock that fails is counted too.
int pthread_mutex_lock(pthread_mutex_t* m) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realMutexLock, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realMutexTrylock, "pthread_mutex_trylock")(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realRdlock, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realWrlock, "pthread_rwlock_wrlock")(l);
}
// Condition waits count as lock calls because they take the mutex again before returning.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realCondWait, "pthread_cond_wait")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realCondTimedwait, "pthread_cond_timedwait")(c, m, t);
}
int sem_wait(sem_t* s) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realSemWait, "sem_wait")(s);
}
int pthread_spin_lock(pthread_spinlock_t* s) {
    ++tovik::soak::calls.locks;
    return tovik::soak::resolve(tovik::soak::realSpinLock, "pthread_spin_lock")(s);
}
}

#else

namespace tovik::soak {

// With both counts at zero, every before-and-after comparison finds no change.
bool probeAvailable() {
    return false;
}
ThreadCalls threadCalls() {
    return {};
}
void preloadForProbe(const std::string&) {}

} // namespace tovik::soak

#endif
