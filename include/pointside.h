/* pointside as a library: what one run of the program gives, computed in the
 * caller's process.
 *
 * pointside_compute computes what a run gives in a directory where
 * "polygon.sol" and "original.sol" hold exactly the bytes passed and
 * "mertol.sol" can be created: the same result line, byte for byte, or the
 * same failure, with the same failing point and the same report.
 *
 * Neither call ends the process or installs a signal handler; neither
 * allocates memory (on Windows, see below).  pointside_compute writes to no
 * file descriptor, pointside_run_directory only to the case's own files, and
 * it leaves every descriptor as it found it.  Both leave the caller's floating-point
 * environment (x87 control and status words, MXCSR) as they found it, and
 * both may be called from several threads at once.
 *
 * On Windows a thread's state lives in storage that the C run-time makes
 * on the thread's first use: the first call on a thread allocates that state
 * once, and no call allocates after that.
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

/* The version of the library, such as "1.3.0". */
POINTSIDE_API const char *pointside_version(void);

#ifdef __cplusplus
}
#endif

#endif /* POINTSIDE_H */
