/* pointside as a library: what one run of the program gives, computed in the
 * caller's process.
 *
 * pointside_compute computes what a run gives in a directory where
 * "polygon.sol" and "original.sol" hold exactly the bytes passed and
 * "mertol.sol" can be created: the same result line, byte for byte, or the
 * same failure, with the same failing point and the same report.
 *
 * pointside_audit puts the exact side values of the numbers as written
 * beside what the run writes.
 *
 * No call ends the process or installs a signal handler; none allocates
 * memory (on Windows, see below).  pointside_compute and pointside_audit
 * write to no file descriptor, pointside_run_directory only to the case's
 * own files, and it leaves every descriptor as it found it.  All leave the
 * caller's floating-point environment (x87 control and status words, MXCSR)
 * as they found it, and all may be called from several threads at once.
 *
 * On Windows a thread's state lives in storage that the C run-time makes
 * on the thread's first use: the first call on a thread allocates that state
 * once, and no call allocates after that.
 *
 * Built as WebAssembly (the npm package), the memory calls are the same, but
 * an instance of the module runs one call at a time: there are no threads
 * within it, and a worker thread loads an instance of its own.
 *
 * This header is C89 and C++.
 */
#ifndef POINTSIDE_H
#define POINTSIDE_H

#include <stddef.h>

/* On Windows the calls live in pointside.dll: a program that includes this
 * header imports them from it (link with libpointside.dll.a), and the DLL's
 * own build defines POINTSIDE_BUILDING_DLL to export them.  Elsewhere the
 * shared library exports exactly these calls. */
#if defined(_WIN32)
#if defined(POINTSIDE_BUILDING_DLL)
#define POINTSIDE_API __declspec(dllexport)
#else
#define POINTSIDE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define POINTSIDE_API __attribute__((visibility("default")))
#else
#define POINTSIDE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What "mertol.sol" is after the run (result_state). */
#define POINTSIDE_UNTOUCHED 0 /* never created: it is as it was before */
#define POINTSIDE_EMPTY 1     /* created (or emptied) and left with length 0 */
#define POINTSIDE_WRITTEN 2   /* holds the result line */

/* The result line has at most 87 bytes, the report far fewer than 256. */
#define POINTSIDE_RESULT_ROOM 128
#define POINTSIDE_REPORT_ROOM 256
#define POINTSIDE_CLASS_ROOM 32
#define POINTSIDE_MESSAGE_ROOM 128

struct pointside_outcome {
  /* The exit status the run ends with: 0, or 1 after an error report. */
  int status;
  /* The failing point the report prints (eight hexadecimal digits there,
   * `pointside --explain` tells what it means); 0 on success. */
  unsigned long address;
  /* POINTSIDE_UNTOUCHED, POINTSIDE_EMPTY or POINTSIDE_WRITTEN. */
  int result_state;
  /* The bytes "mertol.sol" holds afterwards, followed by a zero byte. */
  size_t result_size;
  char result[POINTSIDE_RESULT_ROOM];
  /* The report exactly as the run writes it to standard error, with the
   * module name "pointside", followed by a zero byte; empty on success. */
  size_t report_size;
  char report[POINTSIDE_REPORT_ROOM];
  /* The error's class ("EInOutError", "EOverflow", "EInvalidOp") and its
   * message ("File not found"), as in the report; empty on success. */
  char error_class[POINTSIDE_CLASS_ROOM];
  char message[POINTSIDE_MESSAGE_ROOM];
};

/* A null `polygon` or `original` stands for a file that does not exist; a
 * non-null one with size 0 for an empty file.  Fills `*outcome` and returns
 * its status (0 or 1).  A null `outcome`, or an input that overlaps
 * `*outcome` (such as an earlier outcome's `result` passed back in), returns
 * -1 and changes nothing; an input of size 0 overlaps nothing. */
POINTSIDE_API int pointside_compute(const void *polygon, size_t polygon_size, const void *original,
                                    size_t original_size, struct pointside_outcome *outcome);

/* Does in `directory` exactly what a run started there does: the same reads,
 * locks and failing points, and the same "mertol.sol" on disk (created, left
 * empty or untouched, as the run would leave it).  Fills `*outcome` as
 * pointside_compute does, `result` holding the bytes written, and returns its
 * status (0 or 1).  A directory that cannot be entered is a run whose inputs
 * are missing.  The files are opened relative to `directory`; the current
 * directory is never changed.  A signal that the case's own writes provoke
 * (SIGPIPE, SIGXFSZ) does not reach the caller: the case gets the write
 * error a run gets.  A null `directory` or `outcome`, or a `directory` that
 * lies inside `*outcome`, returns -1 and changes nothing. */
POINTSIDE_API int pointside_run_directory(const char *directory, struct pointside_outcome *outcome);

/* The audit of a case (pointside_audit): the verdict. */
#define POINTSIDE_AUDIT_SAME 0   /* both texts are the exact texts */
#define POINTSIDE_AUDIT_DIGITS 1 /* every point on its exact side, but a text differs */
#define POINTSIDE_AUDIT_SIDE 2   /* a point on another side than its exact one */
#define POINTSIDE_AUDIT_FAILED 3 /* the run fails */
#define POINTSIDE_AUDIT_BEYOND 4 /* a number's decimal exponent beyond +-20000: not computed */

/* Each text has at most 42 bytes. */
#define POINTSIDE_AUDIT_TEXT_ROOM 48

struct pointside_audit_outcome {
  /* POINTSIDE_AUDIT_SAME to POINTSIDE_AUDIT_BEYOND, and its name as the
   * audit line writes it ("same", "digits", "side", "failed", "beyond"). */
  int verdict;
  char verdict_name[8];
  /* The texts the run writes for the two points, or "-" when it fails. */
  char side1[POINTSIDE_AUDIT_TEXT_ROOM];
  char side2[POINTSIDE_AUDIT_TEXT_ROOM];
  /* The exact side values of the numbers as written, in the run's form for
   * a value of that size (three decimals below 2^120, " d.dE+XXXX" from
   * there on) but rounded to nearest, ties to even; "-" when not every
   * number was read, "?" for BEYOND.  All four are zero-terminated. */
  char exact1[POINTSIDE_AUDIT_TEXT_ROOM];
  char exact2[POINTSIDE_AUDIT_TEXT_ROOM];
};

/* Audits the run on these inputs (taken as pointside_compute takes them):
 * what the run writes beside the exact side values, and whether its
 * arithmetic put a point on the wrong side.  A point's old side is the sign
 * of the value the run computed, a zero of either sign being on the line,
 * so "-0.000" from a small negative value is left of it.  Fills `*audit`
 * and returns its verdict.  A null `audit`, or an input that overlaps
 * `*audit`, returns -1 and changes nothing.  It allocates nothing: numbers
 * far apart take up to 40 KiB of the calling thread's stack. */
POINTSIDE_API int pointside_audit(const void *polygon, size_t polygon_size, const void *original, size_t original_size,
                                  struct pointside_audit_outcome *audit);

/* The picture of the case on these inputs (taken as pointside_compute
 * takes them): a self-contained SVG 1.1 document in UTF-8 that shows the
 * line through A and B, its two sides and the points on their exact sides,
 * with the run's texts and, where they differ, the exact ones; a failing
 * case shows its report.  Writes at most `room` bytes to `out`, with no zero
 * byte behind them, and returns the picture's whole length: when that
 * exceeds `room` the picture is cut, and a second call with that much room
 * gives all of it (`out` may be null when `room` is 0).  Returns 0 and
 * writes nothing when `out` is null with some room or overlaps an input.
 * The same promises as pointside_audit; it allocates nothing. */
POINTSIDE_API size_t pointside_svg(const void *polygon, size_t polygon_size, const void *original, size_t original_size,
                                   char *out, size_t room);

/* The version of the library, such as "1.3.0". */
POINTSIDE_API const char *pointside_version(void);

#ifdef __cplusplus
}
#endif

#endif /* POINTSIDE_H */
