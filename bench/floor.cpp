// The floor for a whole run: a C++ program that only starts and ends, compiled and linked as
// the kelvoran executable is, so that the time of a process start and exit can be set beside
// the time of a run.
int main() {
  return 0;
}
