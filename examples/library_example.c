/* Calling pointside from C: the side values of two probe points with
 * respect to a segment, without files and without starting a process.
 *
 *   cc library_example.c $(pkg-config --cflags --libs pointside)
 *
 * Prints what "mertol.sol" would hold after a run, or the run's report. */
#include <pointside.h>
#include <stdio.h>
#include <string.h>

static int show(const char *polygon, const char *original) {
  struct pointside_outcome outcome;
  int status = pointside_compute(polygon, polygon != NULL ? strlen(polygon) : 0, original, strlen(original), &outcome);
  if (status == 0) {
    /* The line ends in CR LF, as in the file. */
    printf("mertol.sol: %.*s", (int)(outcome.result_size - 2), outcome.result);
    printf("\n");
  } else {
    printf("failed at %08lX: %s: %s\n", outcome.address, outcome.error_class, outcome.message);
  }
  return status;
}

int main(void) {
  printf("pointside %s\n", pointside_version());
  /* A = (0, 0), B = (1, 0); P1 = (0, -1) lies right of A->B, P2 = (0, 1) left. */
  if (show("0 -1 0 1", "0 0 1 0") != 0) return 1;
  /* No "polygon.sol": the run stops at its first check. */
  if (show(NULL, "0 0 1 0") != 1) return 1;
  return 0;
}
