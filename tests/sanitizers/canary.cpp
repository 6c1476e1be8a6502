// Faults the sanitizers must catch, one per run: the host build's tests are only as strict as its
// sanitizers, so a build that silently lost them shows here as a canary that lived.
//   canary heap   reads one element past a heap block (AddressSanitizer)
//   canary shift  shifts a signed value past its width (UndefinedBehaviorSanitizer)
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    volatile int index = argc + 2; // 4: one past the block, unknown to the optimiser
    if (std::strcmp(argv[1], "heap") == 0) {
        std::vector<int> block(4, 1);
        const int* data = block.data();
        std::printf("%d\n", data[index]);
    } else if (std::strcmp(argv[1], "shift") == 0) {
        volatile int bits = 40 + index;
        std::printf("%d\n", 1 << bits);
    } else {
        return 2;
    }
    std::puts("the canary lived: this build runs without the sanitizers");
    return 0;
}
