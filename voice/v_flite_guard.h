/* Flite's error jump around the library's work with utterances.
 *
 * CMU Flite reports a fault it cannot go on from (a feature of the wrong
 * type, a missing one read without a default) through cst_error(): a
 * longjmp to the buffer that its process-wide pointer cst_errjmp names, or
 * exit() when none is set. A voice library must never end its host, so the
 * front end and the synthesis of each chunk run under vv_flite_guarded,
 * which sets that pointer and turns such a fault into a failed call.
 *
 * The pointer is one for the whole process, shared by every module that
 * uses Flite: a guarded run claims it while the pointer is free and gives it
 * back at the end, so guarded runs of all threads and of every voice library
 * loaded in the process take turns. */
#pragma once

/* Runs work(arg). Returns 1 when it ran to its end, 0 when Flite reported a
 * fault inside it: the frames between this call and the fault are left
 * without running their destructors, so what they held is lost, and the
 * caller must treat the data the work was changing as broken. An exception
 * thrown by the work passes through (the pointer is given back first). A
 * guarded run inside another on the same thread runs under the outer one's
 * jump. */
int vv_flite_guarded(void (*work)(void* arg), void* arg);

/* The same for a callable object. */
template <class F>
int vv_flite_guarded(F& work) {
  return vv_flite_guarded([](void* f) { (*static_cast<F*>(f))(); }, &work);
}
