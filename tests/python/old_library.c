/* A library of another release, which the Python package must refuse or,
 * of a newer minor version, take: built with the version it claims
 * (FIXTURE_VERSION) and with or without the directory call (and the audit and the
 * picture, which came later).  Its calls are
 * never reached: the package checks the version and the calls before it uses
 * one, and the tests that take it call none. */
#include <stddef.h>

#define POINTSIDE_FIXTURE_API __attribute__((visibility("default")))

POINTSIDE_FIXTURE_API const char *pointside_version(void) { return FIXTURE_VERSION; }

POINTSIDE_FIXTURE_API int pointside_compute(const void *polygon, size_t polygon_size, const void *original,
                                            size_t original_size, void *outcome) {
  (void)polygon;
  (void)polygon_size;
  (void)original;
  (void)original_size;
  (void)outcome;
  return -1;
}

#ifdef FIXTURE_HAS_RUN_DIRECTORY
POINTSIDE_FIXTURE_API int pointside_run_directory(const char *directory, void *outcome) {
  (void)directory;
  (void)outcome;
  return -1;
}

POINTSIDE_FIXTURE_API int pointside_audit(const void *polygon, size_t polygon_size, const void *original,
                                          size_t original_size, void *audit) {
  (void)polygon;
  (void)polygon_size;
  (void)original;
  (void)original_size;
  (void)audit;
  return -1;
}

POINTSIDE_FIXTURE_API size_t pointside_svg(const void *polygon, size_t polygon_size, const void *original,
                                           size_t original_size, char *out, size_t room) {
  (void)polygon;
  (void)polygon_size;
  (void)original;
  (void)original_size;
  (void)out;
  (void)room;
  return 0;
}
#endif
