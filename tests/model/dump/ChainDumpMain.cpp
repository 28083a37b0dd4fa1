/*
 * Writes the chain dump unchanged to standard output for comparison.
 */
#include "ChainDump.h"

#include <cstdio>

int main() {
    const std::string dump = tovik::test::chainDump();
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return 0;
}
