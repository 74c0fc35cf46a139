/* Cost yardstick: the same job as pointside, done the plainest way with stdio.
   It is not a second implementation: number conversion is whatever the C
   library does, which is all a cost comparison needs. */
#include <stdio.h>
#include <stdlib.h>

static void read_four(const char *name, double v[4]) {
  FILE *f = fopen(name, "r");
  if (f == NULL) {
    fprintf(stderr, "cost_reference: cannot open %s\n", name);
    exit(1);
  }
  if (fscanf(f, "%lf%lf%lf%lf", &v[0], &v[1], &v[2], &v[3]) != 4) {
    fprintf(stderr, "cost_reference: cannot read four numbers from %s\n", name);
    exit(1);
  }
  fclose(f);
}

int main(void) {
  double p[4], s[4]; /* p: P1x P1y P2x P2y; s: Ax Ay Bx By */
  read_four("polygon.sol", p);
  read_four("original.sol", s);

  double side1 = (p[0] - s[0]) * (s[3] - s[1]) - (p[1] - s[1]) * (s[2] - s[0]);
  double side2 = (p[2] - s[0]) * (s[3] - s[1]) - (p[3] - s[1]) * (s[2] - s[0]);

  FILE *out = fopen("mertol.sol", "wb");
  if (out == NULL) {
    fprintf(stderr, "cost_reference: cannot create mertol.sol\n");
    return 1;
  }
  fprintf(out, "%.3f %.3f\r\n", side1, side2);
  if (fclose(out) != 0) {
    fprintf(stderr, "cost_reference: cannot write mertol.sol\n");
    return 1;
  }
  return 0;
}
