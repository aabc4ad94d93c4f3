#ifndef TARN57K_HANDOVER_H
#define TARN57K_HANDOVER_H

// ThreadSanitizer cannot see Qt's own synchronisation: QThread keeps its running state behind a
// futex-based QMutex inside the uninstrumented Qt library. A worker thread that has ended and
// the owner that then finds it idle (isRunning, wait) are ordered all the same; these marks show
// ThreadSanitizer that order. Elsewhere they compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define TARN57K_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARN57K_TSAN 1
#endif
#endif

#ifdef TARN57K_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

// Called by a thread as its last step: everything it wrote is published under key.
inline void markHandOver(const void *key)
{
#ifdef TARN57K_TSAN
    __tsan_release(const_cast<void *>(key));
#else
    (void)key;
#endif
}

// Called by the thread that found the other one ended: it now sees what that one published.
inline void markTakeOver(const void *key)
{
#ifdef TARN57K_TSAN
    __tsan_acquire(const_cast<void *>(key));
#else
    (void)key;
#endif
}

#endif
