// Clang thread-safety annotations. Under clang (-Wthread-safety) the compiler
// checks which lock guards which member; under g++ the macros expand to nothing.
#pragma once

#if defined(__clang__)
#define HSVR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define HSVR_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) HSVR_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY HSVR_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) HSVR_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) HSVR_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) HSVR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) HSVR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) HSVR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) HSVR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS HSVR_THREAD_ANNOTATION(no_thread_safety_analysis)
