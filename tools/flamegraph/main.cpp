// s3cev40-flamegraph: draws the folded stacks of --profile as an SVG flame graph.
//   s3cev40-flamegraph sale.folded sale.svg     (without the second name: to standard output)
#include <cstdio>
#include <fstream>
#include <iostream>

#include "flamegraph.h"

// Status 2 stands for a bad command line or an input that cannot be read or parsed, 1 for a
// picture that could not be written.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: s3cev40-flamegraph FOLDED [SVG]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "s3cev40-flamegraph: cannot read %s\n", argv[1]);
        return 2;
    }
    try {
        flamegraph::Look look;
        look.title = std::string("Cycles of ") + argv[1];
        // The whole picture is built before the output file is opened, so a malformed line throws
        // here and leaves an existing SVG as it was.
        const std::string picture = flamegraph::svg(flamegraph::read_folded(in), look);
        if (argc == 2) {
            std::cout << picture;
            // The flush brings out a write error that buffering would still hide, so a full disk
            // ends with status 1.
            return std::cout.flush() ? 0 : 1;
        }
        std::ofstream out(argv[2], std::ios::binary);
        if (!(out << picture) || !out.flush()) {
            std::fprintf(stderr, "s3cev40-flamegraph: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const flamegraph::FoldedError& e) {
        std::fprintf(stderr, "s3cev40-flamegraph: %s: %s\n", argv[1], e.what());
        return 2;
    }
    return 0;
}
