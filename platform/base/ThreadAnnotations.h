// Thread-safety annotations: clang's capability attributes, which let the compiler
// check that a member is only touched under the lock that guards it, that a function
// which needs a lock is only called with it held, and that locks are taken in the
// stated order (-Wthread-safety, with -Wthread-safety-beta for the order). Under any
// other compiler the macros are empty. base::Mutex (Mutex.h) is an annotated mutex;
// a class of its own becomes one with CAPABILITY and ACQUIRE/RELEASE on its lock and
// unlock. No threads: these are declarations only.
#pragma once

#if defined(__clang__)
#define CUBBY_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CUBBY_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks; `name` appears in the compiler's messages.
#define CAPABILITY(name) CUBBY_THREAD_ANNOTATION(capability(name))
// A type that holds a lock for its lifetime (a scoped guard).
#define SCOPED_CAPABILITY CUBBY_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only with the lock held.
#define GUARDED_BY(x) CUBBY_THREAD_ANNOTATION(guarded_by(x))
// A pointer whose target is read or written only with the lock held.
#define PT_GUARDED_BY(x) CUBBY_THREAD_ANNOTATION(pt_guarded_by(x))
// Lock order between two locks that one thread may hold at once.
#define ACQUIRED_BEFORE(...) CUBBY_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) CUBBY_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// A function called only with the locks held, which it leaves held.
#define REQUIRES(...) CUBBY_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the locks and returns holding them, or lets go of locks the
// caller held.
#define ACQUIRE(...) CUBBY_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CUBBY_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CUBBY_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that must not be called with the locks held (it takes them itself).
#define EXCLUDES(...) CUBBY_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that checks at run time that the calling thread holds the lock (and
// stops the process when it does not); after the call the lock counts as held.
#define ASSERT_CAPABILITY(x) CUBBY_THREAD_ANNOTATION(assert_capability(x))
// A function that returns a reference to the lock `x`.
#define RETURN_CAPABILITY(x) CUBBY_THREAD_ANNOTATION(lock_returned(x))
// Turns the check off for one function; each use says why it is sound.
#define NO_THREAD_SAFETY_ANALYSIS CUBBY_THREAD_ANNOTATION(no_thread_safety_analysis)
