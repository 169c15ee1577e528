// The application's entry point.
#include <cstdio>

int main() {
    std::puts("tovelin started");
    return 0;
}
