#!/usr/bin/env python3
"""Writes a tab-separated table with every gene's values shuffled on their own
(a fixed seed), so that no gene depends on another: what chance alone links.

Usage: shuffle_genes.py IN OUT [SEED]"""
import random
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    with open(source) as lines, open(target, "w") as out:
        out.write(next(lines))
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            values = fields[2:]
            rng.shuffle(values)
            out.write("\t".join(fields[:2] + values) + "\n")


if __name__ == "__main__":
    main()
