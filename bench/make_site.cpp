// Writes the benchmark site for the whole-run and system-call figures:
//   kelvoran_make_site FOLDER OTHER_LOGINS LINES
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_site.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kelvoran_make_site FOLDER OTHER_LOGINS LINES\n");
    return 2;
  }
  const int others = std::atoi(argv[2]);
  const int lines = std::atoi(argv[3]);
  if (others < 0 || others > 254 || lines < others) {
    std::fprintf(stderr, "kelvoran_make_site: 0 to 254 other logins, at least as many lines\n");
    return 2;
  }
  if (!kelvoran::bench::WriteBenchSite(argv[1], others, lines)) {
    std::fprintf(stderr, "kelvoran_make_site: cannot write the site in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
