// Clang's thread-safety attributes, under short names. Built with clang and
// -Wthread-safety, the compiler proves that a datum marked GUARDED_BY(mu) is
// touched only with mu held, that a function marked REQUIRES(mu) is called
// with it, and that what a function acquires it also releases (or says so
// with ACQUIRE/RELEASE). Other compilers see nothing.
//
// The firmware's threads and locks, and their order, are listed in
// firmware/threads.h.
#ifndef VELQARA_FOUNDATION_THREAD_ANNOTATIONS_H_
#define VELQARA_FOUNDATION_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define VELQARA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VELQARA_THREAD_ATTRIBUTE(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(name) VELQARA_THREAD_ATTRIBUTE(capability(name))
// A type whose objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY VELQARA_THREAD_ATTRIBUTE(scoped_lockable)
// A datum read and written only under the lock.
#define GUARDED_BY(x) VELQARA_THREAD_ATTRIBUTE(guarded_by(x))
// What a pointer points to is read and written only under the lock.
#define PT_GUARDED_BY(x) VELQARA_THREAD_ATTRIBUTE(pt_guarded_by(x))
// The caller holds the locks.
#define REQUIRES(...) VELQARA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// The caller must not hold the locks (the function takes them).
#define EXCLUDES(...) VELQARA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// The function takes the locks and returns holding them.
#define ACQUIRE(...) VELQARA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
// The function releases locks its caller holds.
#define RELEASE(...) VELQARA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
// The function takes the capability when it answers `result`.
#define TRY_ACQUIRE(...) VELQARA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// The lock order (firmware/threads.h): locks always taken before this one,
// and locks always taken after it. Checked with -Wthread-safety-beta, which
// also follows the order through the locks in between.
#define ACQUIRED_AFTER(...) VELQARA_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) VELQARA_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
// The function returns the lock named.
#define RETURN_CAPABILITY(x) VELQARA_THREAD_ATTRIBUTE(lock_returned(x))
// The analysis is off in this function; its comment says why it is safe.
#define NO_THREAD_SAFETY_ANALYSIS VELQARA_THREAD_ATTRIBUTE(no_thread_safety_analysis)

#endif  // VELQARA_FOUNDATION_THREAD_ANNOTATIONS_H_
