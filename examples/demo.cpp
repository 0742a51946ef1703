#include <cstdio>

int main() {
  std::puts("Velmora: the foundation is in place; the runner arrives with the engine.");
  return 0;
}
